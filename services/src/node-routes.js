'use strict';
// What a node answers itself, before the web service: its health (for the load balancer and the operator) and
// the avatar pictures, which are made in this process and need no store.
const { avatarJpeg, avatarIndexFromPath } = require('./avatars');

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
 * resolves to the health answer ({ ok, ... }).
 */
function createNodeRoutes({ health, next, log }) {
  async function handle(req, res) {
    const path = (req.url || '').split('?')[0];
    const isGet = req.method === 'GET' || req.method === 'HEAD';
    if (path === '/health') {
      if (!isGet) return plain(res, 405, 'method not allowed', { Allow: 'GET, HEAD' });
      const state = await health();
      const body = Buffer.from(JSON.stringify(state));
      res.writeHead(state.ok ? 200 : 503, {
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
