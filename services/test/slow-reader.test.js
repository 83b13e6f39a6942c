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
  // Lists of eight long entries 100 times a second: about 500 KB a second to each rider.
  const srv = await startServerProcess(['--transform-interval', '0.01', '--max-unsent-kb', '256']);
  const riders = [];
  try {
    for (let i = 0; i < 8; i++) {
      const c = io(`${srv.url}/sprite/roadRaceRoom`, { transports: ['websocket'], forceNew: true, reconnection: false });
      riders.push(c);
      await next(c, 'connect');
      c.emit('sendPlayerTransform', report(`R${i}`));
    }
    const port = Number(new URL(srv.url).port);
    const slow = await rawClient(port, '/sprite/roadRaceRoom');
    slow.emit('sendPlayerTransform', report('Slow'));
    await sleep(200);
    slow.stopReading();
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
      await nextWhere(c, 'obtainPlayerTransform', (p) => p.raceDataList.length === 8, 3000);
    }
  } finally {
    riders.forEach((c) => c.disconnect());
    await srv.stop();
  }
});
