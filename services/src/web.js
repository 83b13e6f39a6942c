'use strict';
// HTTP routes: the sport record upload, the records list, the records page and the avatar pictures.
const { parseSportForm } = require('./form');
const { recordsPage } = require('./page');
const { avatarJpeg, avatarIndexFromPath } = require('./avatars');
const { createWorkQueue } = require('./work-queue');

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

function createWebHandler({ storage, log, health = async () => ({ ok: true }) }) {
  // Records pages and lists share the event loop with the room traffic: two at a time, a few records a step.
  const recordsWork = createWorkQueue({ active: 2, waiting: 200 });

  async function saveSportData(req, res) {
    const key = req.headers['idempotency-key'];
    if (key !== undefined && !IDEMPOTENCY_KEY.test(key)) {
      json(res, 400, { ok: false, error: 'invalid idempotency key' });
      return;
    }
    const type = String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
    if (type !== 'application/x-www-form-urlencoded') {
      json(res, 415, { ok: false, error: 'expected application/x-www-form-urlencoded' });
      return;
    }
    const declared = Number(req.headers['content-length']);
    if (declared > DRAIN_LIMIT) {
      res.setHeader('Connection', 'close');
      json(res, 413, { ok: false, error: 'too large' });
      req.resume();
      return;
    }
    let body;
    try {
      body = await readBody(req, MAX_BODY);
    } catch (err) {
      if (!res.headersSent && err.status) json(res, err.status, { ok: false, error: err.message });
      return;
    }
    const parsed = parseSportForm(body);
    if (!parsed.record) {
      json(res, 400, { ok: false, error: `${parsed.error} field`, field: parsed.field });
      return;
    }
    const { id, duplicate } = await storage.saveRecord(parsed.record, key);
    const answer = { ok: true, id };
    if (duplicate) answer.duplicate = true;
    else if (parsed.changed.length > 0) answer.changed = parsed.changed;
    json(res, 200, answer);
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
        log(`request ${req.method} ${req.url} failed: ${err && err.stack ? err.stack : err}`);
        if (!res.headersSent) json(res, 500, { ok: false, error: 'internal error' });
        else res.destroy();
      });
  };
}

module.exports = { createWebHandler };
