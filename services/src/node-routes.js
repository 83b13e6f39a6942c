'use strict';
// What a node answers itself, before the web service: its health (for the load balancer and the operator), the
// avatar pictures, which are made in this process and need no store, and "come back later" for the records while
// their store is away.
const { avatarJpeg, avatarIndexFromPath } = require('./avatars');

const DRAIN_LIMIT = 4 * 1024 * 1024;

function plain(res, status, text, headers = {}) {
  const body = Buffer.from(text);
  res.writeHead(status, {
    'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': body.length, 'X-Content-Type-Options': 'nosniff',
    ...headers,
  });
  res.end(res.req.method === 'HEAD' ? undefined : body);
}

/**
 * A request handler: `/health` and `/avatars/<n>.jpg` here, everything else to `next(req, res)`. `health()`
 * resolves to the health answer ({ ok, serving, ... }); its status is 200 while the node serves riders. While
 * `recordsAway()`, the records' requests answer 503 with Retry-After.
 */
function createNodeRoutes({ health, next, log, recordsAway = () => false }) {
  async function handle(req, res) {
    const path = (req.url || '').split('?')[0];
    const isGet = req.method === 'GET' || req.method === 'HEAD';
    if (path === '/health') {
      if (!isGet) return plain(res, 405, 'method not allowed', { Allow: 'GET, HEAD' });
      const state = await health();
      const body = Buffer.from(JSON.stringify(state));
      res.writeHead(state.serving ? 200 : 503, {
        'Content-Type': 'application/json; charset=utf-8', 'Content-Length': body.length, 'Cache-Control': 'no-store',
      });
      return res.end(req.method === 'HEAD' ? undefined : body);
    }
    if (path.startsWith('/avatars/')) {
      const n = avatarIndexFromPath(path);
      if (n === null) return plain(res, 404, 'not found');
      if (!isGet) return plain(res, 405, 'method not allowed', { Allow: 'GET, HEAD' });
      const jpeg = avatarJpeg(n);
      res.writeHead(200, {
        'Content-Type': 'image/jpeg', 'Content-Length': jpeg.length, 'Cache-Control': 'public, max-age=86400',
        'X-Content-Type-Options': 'nosniff',
      });
      return res.end(req.method === 'HEAD' ? undefined : jpeg);
    }
    if (recordsAway()) {
      const body = Buffer.from(JSON.stringify({ ok: false, error: 'records unavailable, try again' }));
      res.writeHead(503, {
        'Content-Type': 'application/json; charset=utf-8', 'Content-Length': body.length, 'Retry-After': '5',
        'X-Content-Type-Options': 'nosniff',
      });
      // An upload's body is read and dropped, so that the connection (and a proxy's) stays usable; past a few
      // megabytes it is cut instead.
      let read = 0;
      req.on('data', (d) => {
        read += d.length;
        if (read > DRAIN_LIMIT) req.destroy();
      });
      return res.end(req.method === 'HEAD' ? undefined : body);
    }
    return next(req, res);
  }
  return (req, res) => {
    handle(req, res).catch((err) => {
      log.error({ err, method: req.method, path: (req.url || '').split('?')[0] }, 'request failed');
      if (!res.headersSent) plain(res, 500, 'internal error');
      else res.destroy();
    });
  };
}

module.exports = { createNodeRoutes };
