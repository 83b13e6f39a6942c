'use strict';
// What a node writes for its operator: one JSON line per connection, ride, refusal and failure, at the level asked
// for, and never what riders type.
const test = require('node:test');
const assert = require('node:assert/strict');
const { io } = require('socket.io-client');
const { next, sleep } = require('./helpers');
const { startServerProcess } = require('./support/server-process');

const rider = (room, name) => ({
  currentPoint: '3', playerPath: '1', nickName: name, avator: 'http://127.0.0.1/a.jpg', room, watchType: '0',
  gameModel: '0',
});
const seat = (name, roomName = 'room1') => ({ roomName, avatar: 'http://127.0.0.1/a.jpg', accountId: `acct-${name}`, nickName: name });

async function client(url, nsp) {
  const c = io(`${url}${nsp}`, { transports: ['websocket'], forceNew: true, reconnection: false });
  await next(c, 'connect');
  return c;
}

/** A short session: a free ride with chat, a head-to-head room filled, a rider refused; then all leave. */
async function session(url) {
  const a = await client(url, '/sprite/roadRaceRoom');
  const b = await client(url, '/sprite/roadRaceRoom');
  for (const [c, name] of [[a, 'Ann'], [b, 'Bob']]) {
    c.emit('requstStart', { nickName: name });
    await next(c, 'mySocketId');
    c.emit('otherInRoomModel_0', rider('bikeRoom1', name));
  }
  await sleep(100);
  const heard = next(b, 'sendMessage');
  a.emit('raceChat', { nickName: 'Ann', room: 'bikeRoom1', message: 'my secret chat line' });
  await heard;
  const pk = [];
  for (let i = 0; i < 6; i++) {
    const c = await client(url, '/sprite/PKRoom');
    const can = next(c, 'pkCanJoin');
    // The sixth asks for a room there is none of.
    c.emit('isCanjoinRoom', seat(`P${i}`, i === 5 ? 'room9' : 'room1'));
    pk.push([c, (await can).canJoin]);
  }
  for (const c of [a, b, ...pk.map(([c]) => c)]) c.disconnect();
  return { a, b, pk };
}

test('a node logs connections, rides and refusals as JSON lines, never chat text; the level is an option', { timeout: 60000 }, async (t) => {
  await t.test('at "info": one line as each connection opens and closes, ride start and end, refused admission', async () => {
    const srv = await startServerProcess(['--log-level', 'info']);
    try {
      const { pk } = await session(srv.url);
      assert.deepEqual(pk.map(([, can]) => can), ['true', 'true', 'true', 'true', 'true', 'false']);
      await sleep(300);
      const lines = srv.logLines();
      const about = (msg) => lines.filter((l) => l.msg === msg);
      assert.equal(about('connected').length, 8);
      assert.equal(about('disconnected').length, 8);
      for (const l of about('connected')) {
        assert.equal(l.level, 'info');
        assert.equal(l.address, '127.0.0.1');
        assert.ok(l.sid && l.nsp && l.time, JSON.stringify(l));
      }
      assert.deepEqual(about('ride started').map((l) => [l.nsp, l.room]),
        [['/sprite/roadRaceRoom', 'bikeRoom1'], ['/sprite/roadRaceRoom', 'bikeRoom1']]);
      assert.equal(about('ride ended').length, 2);
      assert.ok(about('ride ended').every((l) => Number.isInteger(l.seconds)));
      assert.deepEqual(about('admission refused').map((l) => [l.room, l.reason]), [['room9', 'no such room']]);
      assert.ok(!srv.stderr().includes('my secret chat line'), 'the chat line stays out of the log');
    } finally {
      await srv.stop();
    }
  });

  await t.test('at "warn": nothing of normal use, and a bad level is refused at start', async () => {
    const srv = await startServerProcess(['--log-level', 'warn']);
    try {
      await session(srv.url);
      await sleep(300);
      assert.deepEqual(srv.logLines().filter((l) => l.level === 'info'), []);
    } finally {
      await srv.stop();
    }
    await assert.rejects(startServerProcess(['--log-level', 'chatty']), /exited before listening|bad --log-level/);
  });
});
