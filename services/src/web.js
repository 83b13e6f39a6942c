'use strict';
// HTTP routes: the sport record upload, the records list, a record's JSON, FIT and CSV, the records page, a
// ride's page and the avatar pictures.
const { parseSportForm } = require('./form');
const { recordsPage } = require('./page');
const { ridePage } = require('./ride-page');
const { rideFit } = require('./ride-fit');
const { rideCsv } = require('./ride-csv');
const { avatarJpeg, avatarIndexFromPath } = require('./avatars');
const { createWorkQueue } = require('./work-queue');
const { createUploadGate } = require('./upload-gate');
const { asLogger, createRefusalLog } = require('./web-log');

const MAX_BODY = 256 * 1024;
// A client's key for one record, so that a retry after a lost answer stores nothing twice.
const IDEMPOTENCY_KEY = /^[A-Za-z0-9_-]{1,128}$/;
const API = '/velto/api';

function send(res, status, type, body, extra = {}) {
  const buf = Buffer.isBuffer(body) ? body : Buffer.from(body);
  res.writeHead(status, {
    'Content-Type': type,
    'Content-Length': buf.length,
    'X-Content-Type-Options': 'nosniff',
    ...extra,
  });
  res.end(res.req.method === 'HEAD' ? undefined : buf);
}

function json(res, status, obj, extra) {
  send(res, status, 'application/json; charset=utf-8', JSON.stringify(obj), extra);
}

const DRAIN_LIMIT = 4 * 1024 * 1024;

/**
 * Read the body as text, up to `limit` bytes. A larger body is read on (and dropped) up to DRAIN_LIMIT so that
 * the client gets its 413 answer; beyond that the connection is cut.
 */
function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size <= limit) chunks.push(c);
      else if (size > DRAIN_LIMIT) req.destroy();
    });
    req.on('end', () => {
      if (size > limit) reject(Object.assign(new Error('too large'), { status: 413 }));
      else resolve(Buffer.concat(chunks).toString('utf8'));
    });
    req.on('error', reject);
    req.on('close', () => reject(new Error('aborted')));
  });
}

function accountFilter(url) {
  const a = url.searchParams.get('accountId');
  return a === null || a === '' ? undefined : a;
}

const PAGE_RIDES = 10;
const LIST_CHUNK = 10; // records serialized between two turns of the event loop
const MAX_LIST_LIMIT = 100;

/** A record id given in the query ("before", "after"), undefined when absent; null when malformed. */
function cursorParam(url, name) {
  const v = url.searchParams.get(name);
  if (v === null || v === '') return undefined;
  return /^\d{1,15}$/.test(v) && Number(v) > 0 ? Number(v) : null;
}

const turn = () => new Promise((r) => setImmediate(r));

/** Until the response can take more, or has gone away. */
function drained(res) {
  return new Promise((resolve) => {
    const done = () => {
      res.off('drain', done);
      res.off('close', done);
      resolve();
    };
    res.on('drain', done);
    res.on('close', done);
  });
}

/**
 * The records list as JSON, written a few records at a time with a turn of the event loop between, so that a
 * long list never holds up the room traffic; a client that stops reading is waited for, one that goes away
 * ends it.
 */
async function streamRecords(res, storage, { accountId, before, limit }) {
  res.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8', 'X-Content-Type-Options': 'nosniff' });
  if (res.req.method === 'HEAD') return res.end();
  res.write('{"records":[');
  let cursor = before;
  let sent = 0;
  let last;
  // Stores that keep each record's JSON text hand it over as it is.
  const texts = storage.listRecordTexts
    ? (q) => storage.listRecordTexts(q)
    : async (q) => (await storage.listRecords(q)).map((r) => ({ id: r.id, json: JSON.stringify(r) }));
  while (sent < limit) {
    const chunk = await texts({ accountId, before: cursor, limit: Math.min(LIST_CHUNK, limit - sent) });
    if (res.destroyed) return undefined;
    const text = chunk.map((r) => r.json).join(',');
    if (text) {
      const ok = res.write(`${sent > 0 ? ',' : ''}${text}`);
      sent += chunk.length;
      last = chunk[chunk.length - 1].id;
      cursor = last;
      if (!ok) await drained(res);
    }
    if (chunk.length < LIST_CHUNK || res.destroyed) break;
    await turn();
  }
  if (res.destroyed) return undefined;
  const more = sent === limit && last !== undefined
    && (await storage.listRecords({ accountId, before: last, limit: 1 })).length > 0;
  return res.end(`]${more ? `,"nextBefore":${last}` : ''}}`);
}

// One ride's own resources: its JSON, its FIT and CSV files.
const RECORD_PATH = new RegExp(`^${API}/records/(\\d{1,15})(\\.fit|\\.csv)?$`);
const RIDE_PAGE_PATH = /^\/rides\/(\d{1,15})$/;

/** A whole-number id in a path that can name a record, or null. */
function recordId(text) {
  const n = Number(text);
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

/**
 * The web routes. `log` is a logger with pino's methods (a plain function of a message is taken too);
 * `addressOf(req)` names the client for the per-address upload rate; `uploadLimits` overrides the bounds of
 * upload-gate.js.
 */
function createWebHandler({
  storage, log: logger, health = async () => ({ ok: true }), addressOf = (req) => req.socket.remoteAddress,
  uploadLimits, now,
}) {
  const log = asLogger(logger);
  const refusals = createRefusalLog(log);
  // Records pages and lists share the event loop with the room traffic: two at a time, a few records a step.
  const recordsWork = createWorkQueue({ active: 2, waiting: 200 });
  const gate = createUploadGate(uploadLimits, now ? { now } : undefined);
  // Uploads are parsed and stored one at a time (or as many as the limits say), a turn of the event loop between.
  const uploadWork = createWorkQueue({ active: gate.limits.storing, waiting: gate.limits.inFlight });

  function refuse(res, address, refusal, extra = {}) {
    refusals.note({
      status: refusal.status, reason: refusal.reason, ...(refusal.field ? { field: refusal.field } : {}), address, ...extra,
    });
    const headers = refusal.retryAfter ? { 'Retry-After': String(refusal.retryAfter) } : {};
    const answer = { ok: false, error: refusal.error || refusal.reason };
    if (refusal.field) answer.field = refusal.field;
    json(res, refusal.status, answer, headers);
  }

  /**
   * Parse and store one form, in its turn. Resolves to { refusal } (with the record when the form named one),
   * or { stored: { id, duplicate }, rec, changed }.
   */
  async function store(body, key) {
    const parsed = parseSportForm(body);
    await turn();
    if (!parsed.record) {
      return { refusal: { status: 400, reason: 'invalid form', error: `${parsed.error} field`, field: parsed.field } };
    }
    const rec = parsed.record;
    if (key !== undefined) {
      const earlier = await storage.recordIdForKey(key);
      if (earlier !== null) return { stored: { id: earlier, duplicate: true }, rec };
    }
    const tooFast = gate.account(rec.accountId);
    if (tooFast) return { refusal: tooFast, rec };
    const tooMany = gate.daily(await storage.recentReceipts({ accountId: rec.accountId, limit: gate.limits.perDay }));
    if (tooMany) return { refusal: tooMany, rec };
    await gate.paced();
    const stored = await storage.saveRecord(rec, key);
    await turn();
    return { stored, rec, changed: parsed.changed };
  }

  async function saveSportData(req, res) {
    const address = addressOf(req);
    const key = req.headers['idempotency-key'];
    const early = (status, error) => {
      res.setHeader('Connection', 'close');
      refuse(res, address, { status, reason: error });
      req.resume();
    };
    if (key !== undefined && !IDEMPOTENCY_KEY.test(key)) return early(400, 'invalid idempotency key');
    const type = String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
    if (type !== 'application/x-www-form-urlencoded') return early(415, 'expected application/x-www-form-urlencoded');
    const declared = Number(req.headers['content-length']);
    if (declared > DRAIN_LIMIT) return early(413, 'too large');
    // Refused before its body is read: a flood costs a glance per request.
    const ticket = gate.admit(address);
    if (ticket.status) {
      res.setHeader('Connection', 'close');
      refuse(res, address, ticket);
      req.resume();
      return undefined;
    }
    try {
      let body;
      try {
        body = await readBody(req, MAX_BODY);
      } catch (err) {
        if (!res.headersSent && err.status) refuse(res, address, { status: err.status, reason: err.message });
        return undefined;
      }
      const out = await uploadWork.run(() => store(body, key));
      const accountId = out.rec && out.rec.accountId;
      if (out.refusal) return refuse(res, address, out.refusal, accountId === undefined ? {} : { accountId });
      const { id, duplicate } = out.stored;
      const answer = { ok: true, id };
      if (duplicate) answer.duplicate = true;
      else if (out.changed && out.changed.length > 0) answer.changed = out.changed;
      log.info({
        event: 'upload', id, accountId, duplicate: Boolean(duplicate), samples: out.rec.paceList.length, address,
        ...(answer.changed ? { changed: answer.changed.map((c) => c.field) } : {}),
      }, duplicate ? 'upload already stored' : 'upload stored');
      return json(res, 200, answer);
    } finally {
      ticket.release();
    }
  }

  /** One record as JSON, FIT or CSV; 404 when there is none. */
  async function recordFile(res, id, kind) {
    const out = await recordsWork.run(async () => {
      if (res.destroyed) return null;
      const rec = await storage.getRecord(id);
      if (!rec) return { missing: true };
      if (kind === '.fit') return { rec, body: Buffer.from(await rideFit(rec, { pause: turn })) };
      if (kind === '.csv') return { rec, body: await rideCsv(rec, { pause: turn }) };
      return { rec, body: JSON.stringify(rec) };
    });
    if (out === null || res.destroyed) return undefined;
    if (out.missing) return json(res, 404, { ok: false, error: 'no such record' });
    if (!kind) return send(res, 200, 'application/json; charset=utf-8', out.body);
    const type = kind === '.fit' ? 'application/vnd.ant.fit' : 'text/csv; charset=utf-8';
    return send(res, 200, type, out.body, {
      'Content-Disposition': `attachment; filename="ride-${id}${kind}"`, 'Cache-Control': 'no-store',
    });
  }

  async function handle(req, res) {
    let url;
    try {
      url = new URL(req.url, 'http://localhost');
    } catch {
      json(res, 400, { ok: false, error: 'bad request' });
      return;
    }
    const p = url.pathname;
    const isGet = req.method === 'GET' || req.method === 'HEAD';

    if (p === `${API}/saveUserSportData`) {
      if (req.method !== 'POST') return send(res, 405, 'text/plain; charset=utf-8', 'method not allowed', { Allow: 'POST' });
      return saveSportData(req, res);
    }
    const file = RECORD_PATH.exec(p);
    if (file) {
      if (!isGet) return send(res, 405, 'text/plain; charset=utf-8', 'method not allowed', { Allow: 'GET, HEAD' });
      const id = recordId(file[1]);
      if (id === null) return json(res, 404, { ok: false, error: 'no such record' });
      return recordFile(res, id, file[2]);
    }
    const ride = RIDE_PAGE_PATH.exec(p);
    if (ride) {
      if (!isGet) return send(res, 405, 'text/plain; charset=utf-8', 'method not allowed', { Allow: 'GET, HEAD' });
      const units = url.searchParams.get('units') || 'km';
      const id = recordId(ride[1]);
      if (!['km', 'mi'].includes(units)) return send(res, 400, 'text/plain; charset=utf-8', 'bad page address');
      const html = await recordsWork.run(async () => {
        if (res.destroyed || id === null) return null;
        const r = await storage.getRide(id);
        return r ? ridePage(r, { units }) : null;
      });
      if (res.destroyed) return undefined;
      if (html === null) return send(res, 404, 'text/plain; charset=utf-8', 'no such ride');
      return send(res, 200, 'text/html; charset=utf-8', html, {
        'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'",
      });
    }
    if (p === `${API}/records`) {
      if (!isGet) return send(res, 405, 'text/plain; charset=utf-8', 'method not allowed', { Allow: 'GET, HEAD' });
      const before = cursorParam(url, 'before');
      const limitText = url.searchParams.get('limit');
      const limit = limitText === null ? MAX_LIST_LIMIT : Number(limitText);
      if (before === null || !(Number.isInteger(limit) && limit >= 1 && limit <= MAX_LIST_LIMIT && /^\d+$/.test(limitText ?? '1'))) {
        return json(res, 400, { ok: false, error: 'bad query' });
      }
      return recordsWork.run(() => streamRecords(res, storage, { accountId: accountFilter(url), before, limit }));
    }
    if (p === '/' || p === '/index.html') {
      if (!isGet) return send(res, 405, 'text/plain; charset=utf-8', 'method not allowed', { Allow: 'GET, HEAD' });
      const accountId = accountFilter(url);
      const before = cursorParam(url, 'before');
      const after = cursorParam(url, 'after');
      const units = url.searchParams.get('units') || 'km';
      if (before === null || after === null || (before !== undefined && after !== undefined) || !['km', 'mi'].includes(units)) {
        return send(res, 400, 'text/plain; charset=utf-8', 'bad page address');
      }
      const html = await recordsWork.run(async () => {
        if (res.destroyed) return null;
        const page = await storage.ridesPage({ accountId, before, after, limit: PAGE_RIDES });
        const weeks = await storage.weekTotals({ accountId, weeks: page.rides.map((r) => r.week) });
        const latestWeeks = await storage.weekTotals({ accountId, limit: 12 });
        const position = after !== undefined ? { after } : before !== undefined ? { before } : {};
        return recordsPage({ page, weeks, latestWeeks, accountId, units, position }, { pause: turn });
      });
      if (html === null || res.destroyed) return undefined;
      return send(res, 200, 'text/html; charset=utf-8', html, {
        'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'",
      });
    }
    if (p === '/health') {
      // For the load balancer: 200 while this node and what it depends on answer, 503 otherwise.
      if (!isGet) return send(res, 405, 'text/plain; charset=utf-8', 'method not allowed', { Allow: 'GET, HEAD' });
      const state = await health();
      return send(res, state.ok ? 200 : 503, 'application/json; charset=utf-8', JSON.stringify(state),
        { 'Cache-Control': 'no-store' });
    }
    if (p.startsWith('/avatars/')) {
      const n = avatarIndexFromPath(p);
      if (n !== null && isGet) {
        return send(res, 200, 'image/jpeg', avatarJpeg(n), { 'Cache-Control': 'public, max-age=86400' });
      }
    }
    return send(res, 404, 'text/plain; charset=utf-8', 'not found');
  }

  return (req, res) => {
    Promise.resolve()
      .then(() => handle(req, res))
      .catch((err) => {
        if (err && err.status === 503) {
          if (!res.headersSent) json(res, 503, { ok: false, error: 'busy, try again' }, { 'Retry-After': '1' });
          return;
        }
        log.error({ err, method: req.method, path: String(req.url).split('?')[0] }, 'request failed');
        if (!res.headersSent) json(res, 500, { ok: false, error: 'internal error' });
        else res.destroy();
      });
  };
}

module.exports = { createWebHandler };
