'use strict';
// A client that answers nothing and reads nothing while a busy shard's lists keep coming: its node cuts it once
// its unsent output passes the bound, and the others ride on.
const test = require('node:test');
const assert = require('node:assert/strict');
const { io } = require('socket.io-client');
const { next, nextWhere, sleep } = require('./helpers');
const { startServerProcess } = require('./support/server-process');
const { rawClient } = require('./support/raw-socketio');

const report = (name) => ({
  currentPoint: '3', playerPath: '1', nickName: name, avator: `http://127.0.0.1/${'a'.repeat(480)}.jpg`, room: 'flood',
  watchType: '0', gameModel: '0', speed: '20', distance: '1',
});

test('a connection whose unsent output passes the bound is cut; its shard-mates keep their lists', { timeout: 60000 }, async () => {
  // Lists of sixteen long entries 100 times a second: about 1 MB a second to each rider, far more than the kernel's
  // buffers hold within the test's time, however busy the machine.
  const srv = await startServerProcess(['--transform-interval', '0.01', '--max-unsent-kb', '256']);
  const port = Number(new URL(srv.url).port);
  const riders = [];
  const readers = [];
  try {
    for (let i = 0; i < 2; i++) {
      const c = io(`${srv.url}/sprite/roadRaceRoom`, { transports: ['websocket'], forceNew: true, reconnection: false });
      riders.push(c);
      await next(c, 'connect');
      c.emit('sendPlayerTransform', report(`R${i}`));
    }
    // Riders that read everything and look at none of it, which costs the test next to nothing.
    for (let i = 0; i < 13; i++) {
      const r = await rawClient(port, '/sprite/roadRaceRoom');
      r.socket.on('data', () => {});
      r.emit('sendPlayerTransform', report(`W${i}`));
      readers.push(r);
    }
    const slow = await rawClient(port, '/sprite/roadRaceRoom');
    // It stops reading before the first list comes, as a client does that never reads (the kernel then gives its
    // connection no more than its first receive window).
    slow.stopReading();
    slow.emit('sendPlayerTransform', report('Slow'));
    const deadline = Date.now() + 30000;
    const cut = () => srv.logLines().find((l) => l.msg === 'connection cut: its client does not read what it is sent');
    while (!cut() && Date.now() < deadline) await sleep(100);
    assert.ok(cut(), 'the node cut the connection that does not read');
    assert.ok(cut().unsent > 256 * 1024);
    // What was queued before the cut still comes, then the end.
    assert.equal(await slow.readToEnd(10000), true, 'the connection is closed');
    // The others are still served, and their list no longer names the rider that was cut.
    for (const c of riders) {
      assert.equal(c.connected, true);
      await nextWhere(c, 'obtainPlayerTransform', (p) => p.raceDataList.length === 15, 3000);
    }
  } finally {
    riders.forEach((c) => c.disconnect());
    readers.forEach((r) => r.socket.destroy());
    await srv.stop();
  }
});
