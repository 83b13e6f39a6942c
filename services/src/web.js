'use strict';
// HTTP routes: the sport record upload, the records list, the records page and the avatar pictures.
const { parseSportForm } = require('./form');
const { recordsPage } = require('./page');
const { avatarJpeg, avatarIndexFromPath } = require('./avatars');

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

function json(res, status, obj) {
  send(res, status, 'application/json; charset=utf-8', JSON.stringify(obj));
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

function createWebHandler({ storage, log, health = async () => ({ ok: true }) }) {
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
      return json(res, 200, { records: await storage.listRecords({ accountId: accountFilter(url) }) });
    }
    if (p === '/' || p === '/index.html') {
      if (!isGet) return send(res, 405, 'text/plain; charset=utf-8', 'method not allowed', { Allow: 'GET, HEAD' });
      const accountId = accountFilter(url);
      const html = recordsPage(await storage.listRecords({ accountId }), { accountId });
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
        log(`request ${req.method} ${req.url} failed: ${err && err.stack ? err.stack : err}`);
        if (!res.headersSent) json(res, 500, { ok: false, error: 'internal error' });
        else res.destroy();
      });
  };
}

module.exports = { createWebHandler };
