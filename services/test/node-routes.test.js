'use strict';
// What a node answers itself: the avatar pictures and its health, by method and path.
const test = require('node:test');
const assert = require('node:assert/strict');
const { withServer } = require('./helpers');

test('avatars and health answer by method: 405 naming the methods allowed, 404 for names that are none', () => withServer(async (srv) => {
  const cases = [
    ['GET', '/avatars/1.jpg', 200, 'image/jpeg'],
    ['HEAD', '/avatars/31.jpg', 200, 'image/jpeg'],
    ['POST', '/avatars/1.jpg', 405],
    ['PUT', '/avatars/0.jpg', 405],
    ['DELETE', '/avatars/0.jpg?x=1', 405],
    ['POST', '/avatars/32.jpg', 404],
    ['GET', '/avatars/01.jpg', 404],
    ['GET', '/avatars/', 404],
    ['POST', '/health', 405],
    ['GET', '/health', 200, 'application/json; charset=utf-8'],
  ];
  for (const [method, p, status, type] of cases) {
    const res = await fetch(`${srv.url}${p}`, { method });
    const body = Buffer.from(await res.arrayBuffer());
    assert.equal(res.status, status, `${method} ${p}`);
    if (status === 405) assert.equal(res.headers.get('allow'), 'GET, HEAD', `${method} ${p}`);
    if (type) assert.equal(res.headers.get('content-type'), type, `${method} ${p}`);
    if (method === 'GET' && type === 'image/jpeg') assert.deepEqual([...body.subarray(0, 2)], [0xff, 0xd8]);
    if (method === 'HEAD') assert.equal(body.length, 0);
  }
}));
