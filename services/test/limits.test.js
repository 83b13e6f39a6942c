'use strict';
// Bounds per client address: open connections and free-ride rooms. Other loopback addresses (127.0.0.2, ...)
// stand in for other hosts.
const test = require('node:test');
const assert = require('node:assert/strict');
const { io } = require('socket.io-client');
const { withServer, next, nextWhere, sleep } = require('./helpers');

const ROAD = '/sprite/roadRaceRoom';

/** Try to connect; resolves to the socket, or to the connect error's message. */
function tryConnect(srv, localAddress, ns = ROAD, extra = {}) {
  const socket = io(`${srv.url}${ns}`, {
    transports: ['websocket'], forceNew: true, reconnection: false, localAddress, ...extra,
  });
  socket.received = [];
  socket.onAny((event, ...args) => socket.received.push({ event, args }));
  return new Promise((resolve) => {
    socket.once('connect', () => resolve(socket));
    socket.once('connect_error', (err) => {
      socket.close();
      resolve(String(err && (err.description && err.description.message ? err.description.message : err.message)));
    });
  });
}

test('connections per address are bounded; other addresses still connect, and a closed one frees its place', () => withServer(
  async (srv) => {
    const open = [];
    try {
      for (let i = 0; i < 5; i++) {
        const s = await tryConnect(srv, '127.0.0.1', i % 2 ? ROAD : '/sprite/PKRoom');
        assert.equal(typeof s, 'object', `connection ${i}: ${s}`);
        open.push(s);
      }
      const refused = await tryConnect(srv, '127.0.0.1');
      assert.equal(typeof refused, 'string', 'the sixth connection from one address is refused');
      const polling = await tryConnect(srv, '127.0.0.1', ROAD, { transports: ['polling'] });
      assert.equal(typeof polling, 'string', 'long-polling is bounded too');
      assert.equal(srv.logs.filter((l) => /connections refused/.test(l.msg) && l.address === '127.0.0.1').length, 1, 'logged once');

      const other = await tryConnect(srv, '127.0.0.2');
      assert.equal(typeof other, 'object', 'another address connects');
      open.push(other);

      open.shift().close();
      let again;
      for (let i = 0; i < 50 && typeof again !== 'object'; i++) {
        await sleep(20);
        again = await tryConnect(srv, '127.0.0.1');
      }
      assert.equal(typeof again, 'object', 'a place freed by a closed connection is taken again');
      open.push(again);
    } finally {
      open.forEach((s) => s.close());
    }
  },
  { maxConnectionsPerAddress: 5 },
));

test('behind a trusted proxy connections count by the forwarded address, from others the header is ignored', () => withServer(
  async (srv) => {
    const open = [];
    const via = (client) => ({ extraHeaders: { 'X-Forwarded-For': `10.9.9.9, ${client}` } });
    try {
      for (const client of ['192.0.2.1', '192.0.2.1', '192.0.2.2']) {
        const s = await tryConnect(srv, '127.0.0.1', ROAD, via(client));
        assert.equal(typeof s, 'object', `${client}: ${s}`);
        open.push(s);
      }
      assert.equal(typeof await tryConnect(srv, '127.0.0.1', ROAD, via('192.0.2.1')), 'string');
      // Not a trusted proxy: its own address counts, whatever it forwards.
      for (let i = 0; i < 2; i++) open.push(await tryConnect(srv, '127.0.0.3', ROAD, via(`192.0.2.${10 + i}`)));
      assert.ok(open.every((s) => typeof s === 'object'));
      assert.equal(typeof await tryConnect(srv, '127.0.0.3', ROAD, via('192.0.2.99')), 'string');
    } finally {
      open.forEach((s) => typeof s === 'object' && s.close());
    }
  },
  { maxConnectionsPerAddress: 2, trustedProxies: ['127.0.0.1'] },
));

test('free-ride rooms are bounded per address, not for the server: squatters cannot lock others out', () => withServer(
  async (srv) => {
    const open = [];
    const squat = async (address, room) => {
      const s = await tryConnect(srv, address);
      open.push(s);
      const id = next(s, 'mySocketId');
      s.emit('requstStart', { nickName: 'squatter' });
      await id;
      s.emit('otherInRoomModel_0', {
        currentPoint: '0', playerPath: '0', nickName: 'squatter', avator: '', room, watchType: '0', gameModel: '0',
      });
      return s;
    };
    try {
      for (let i = 0; i < 40; i++) await squat('127.0.0.1', `squat${i}`);
      // The address's 41st room is refused, and told so.
      const extra = await squat('127.0.0.1', 'squat40');
      assert.deepEqual(await next(extra, 'roomRefused'), { room: 'squat40', reason: 'too many rooms from this address' });
      // Joining a room its address is already in is no new room.
      const sameRoom = await squat('127.0.0.1', 'squat0');
      // Another address opens 40 more rooms: 80 in all.
      const watchers = [];
      for (let i = 0; i < 40; i++) watchers.push(await squat('127.0.0.2', `open${i}`));
      const last = watchers[39];
      const ann = await squat('127.0.0.2', 'open39');
      const seen = nextWhere(last, 'otherInRoomModel_0', (p) => p.nickName === 'Ann');
      ann.emit('otherInRoomModel_0', {
        currentPoint: '0', playerPath: '1', nickName: 'Ann', avator: '', room: 'open39', watchType: '0', gameModel: '0',
      });
      assert.equal((await seen).nickName, 'Ann');
      const joined = nextWhere(open[0], 'otherInRoomModel_0', (p) => p.nickName === 'Sam');
      sameRoom.emit('otherInRoomModel_0', {
        currentPoint: '0', playerPath: '1', nickName: 'Sam', avator: '', room: 'squat0', watchType: '0', gameModel: '0',
      });
      assert.equal((await joined).nickName, 'Sam');
      assert.ok(!sameRoom.received.some((r) => r.event === 'roomRefused'));
    } finally {
      open.forEach((s) => s.close());
    }
  },
  { maxRoomsPerAddress: 40 },
));
