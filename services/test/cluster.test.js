'use strict';
// A real cluster on loopback: Redis, PostgreSQL, two nodes and HAProxy, started and stopped by the test.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { io } = require('socket.io-client');
const { startCluster } = require('../src/cluster');
const helpers = require('./helpers');

const { collect, sleep, parseList } = helpers;
// A cluster answers through Redis and another process: on a busy test machine allow it more time than one node.
const next = (socket, event, ms = 5000) => helpers.next(socket, event, ms);
const nextWhere = (socket, event, pred, ms = 5000) => helpers.nextWhere(socket, event, pred, ms);

function scratch(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `ride-cluster-${name}-`));
  // PostgreSQL runs as its own user when the tests run as root: it must reach the folder.
  fs.chmodSync(dir, 0o755);
  return dir;
}

async function getJson(port, p) {
  const res = await fetch(`http://127.0.0.1:${port}${p}`);
  return { status: res.status, body: await res.json() };
}

const FORM = new URLSearchParams({
  accountId: 'cluster-rider', startTime: '2026-03-04 05:06:07', sumMileage: '3.25', sumDuration: '600',
  sumCalorie: '41.00', deviceType: '1', turns: '12', paceList: '20.5,21.0', rpmList: '70,72',
}).toString();

test('a cluster of two nodes behind the proxy', { timeout: 90000 }, async (t) => {
  const dataDir = scratch('two');
  const cluster = await startCluster({
    nodes: 2, dataDir, nodeArgs: ['--transform-interval', '0.2', '--recovery-grace', '3', '--race-idle-timeout', '4'],
  });
  const clients = [];
  t.after(async () => {
    clients.forEach((c) => c.disconnect());
    await cluster.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });
  const connect = (nsp, opts = {}, base = cluster.url) => {
    const c = io(`${base}${nsp}`, { transports: ['websocket'], forceNew: true, ...opts });
    clients.push(c);
    return c;
  };
  // Straight to one node, without the proxy: riders that are sure to sit on different nodes.
  const onNode = async (i, nsp, opts = {}) => {
    const c = connect(nsp, { reconnection: false, ...opts }, `http://127.0.0.1:${cluster.nodes[i].port}`);
    if (!c.connected) await next(c, 'connect', 5000);
    return c;
  };
  const rider = (room, name) => ({
    currentPoint: '3', playerPath: '1', nickName: name, avator: 'http://127.0.0.1/a.jpg', room, watchType: '0',
    gameModel: '0',
  });
  const seatAsk = (name) => ({ roomName: 'room1', avatar: 'http://127.0.0.1/a.jpg', accountId: `acct-${name}`, nickName: name });

  await t.test('every node answers its health check with its stores up, and so does the proxy', async () => {
    for (const n of cluster.nodes) {
      const { status, body } = await getJson(n.port, '/health');
      assert.equal(status, 200);
      const { eventLoopDelayMs, ...rest } = body;
      assert.ok(eventLoopDelayMs.p50 <= eventLoopDelayMs.p99 && eventLoopDelayMs.p99 <= eventLoopDelayMs.max, JSON.stringify(body));
      assert.deepEqual(rest, {
        ok: true, node: n.name, checks: { records: 'up', redis: 'up' },
        connections: { '/sprite/PKRoom': 0, '/sprite/roadRaceRoom': 0, '/sprite/boatRaceRoom': 0 },
      });
    }
    const { status } = await getJson(cluster.port, '/health');
    assert.equal(status, 200);
  });

  await t.test('a record uploaded through the proxy is listed by every node on its own port', async () => {
    const res = await fetch(`${cluster.url}/velto/api/saveUserSportData`, {
      method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: FORM,
    });
    assert.equal(res.status, 200);
    const { id } = await res.json();
    // Uploads straight to each node land in the same store too.
    for (const n of cluster.nodes) {
      const r = await fetch(`http://127.0.0.1:${n.port}/velto/api/saveUserSportData`, {
        method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: FORM,
      });
      assert.equal(r.status, 200);
    }
    for (const n of cluster.nodes) {
      const { body } = await getJson(n.port, '/velto/api/records?accountId=cluster-rider');
      assert.equal(body.records.length, 1 + cluster.nodes.length);
      const first = body.records.find((r) => r.id === id);
      assert.deepEqual({ ...first, receivedAt: undefined }, {
        id, accountId: 'cluster-rider', startTime: '2026-03-04 05:06:07', sumMileage: '3.25', sumDuration: 600,
        sumCalorie: '41.00', deviceType: 1, turns: 12, speedUnit: 'km/h', paceList: ['20.5', '21.0'], rpmList: ['70', '72'],
        receivedAt: undefined,
      });
    }
  });

  await t.test('the records page and the paged list come from the shared store on every node', async () => {
    for (const n of cluster.nodes) {
      const res = await fetch(`http://127.0.0.1:${n.port}/?accountId=cluster-rider`);
      assert.equal(res.status, 200);
      const html = await res.text();
      assert.match(html, /Week of 2026-03-02 <span class="total">3 rides · 9\.75 km · 0:30:00 · 123 kcal/);
      assert.match(html, /aria-label="speed \(km\/h\)"/);
      const first = await getJson(n.port, '/velto/api/records?accountId=cluster-rider&limit=2');
      assert.equal(first.body.records.length, 2);
      const rest = await getJson(n.port, `/velto/api/records?accountId=cluster-rider&before=${first.body.nextBefore}`);
      assert.equal(rest.body.records.length, 1);
      assert.equal(rest.body.nextBefore, undefined);
      assert.deepEqual(rest.body.records[0].rpmList, ['70', '72']);
    }
  });

  await t.test('one idempotency key stores one record, whichever nodes it reaches, even at once', async () => {
    const headers = { 'Content-Type': 'application/x-www-form-urlencoded', 'Idempotency-Key': 'cluster-key-1' };
    const answers = await Promise.all([...cluster.nodes, ...cluster.nodes].map(async (n) => {
      const r = await fetch(`http://127.0.0.1:${n.port}/velto/api/saveUserSportData`, {
        method: 'POST', headers, body: FORM.replace('cluster-rider', 'keyed-rider'),
      });
      assert.equal(r.status, 200);
      return r.json();
    }));
    assert.equal(new Set(answers.map((a) => a.id)).size, 1);
    assert.equal(answers.filter((a) => !a.duplicate).length, 1);
    const { body } = await getJson(cluster.nodes[1].port, '/velto/api/records?accountId=keyed-rider');
    assert.equal(body.records.length, 1);
  });

  await t.test('free ride: riders on different nodes share a shard, its list, chat and leave notices', async () => {
    const a = await onNode(0, '/sprite/roadRaceRoom');
    const b = await onNode(1, '/sprite/roadRaceRoom');
    for (const n of cluster.nodes) assert.equal((await getJson(n.port, '/health')).body.connections['/sprite/roadRaceRoom'], 1);
    a.emit('otherInRoomModel_0', rider('cross', 'Ann'));
    await sleep(100);
    const seen = next(a, 'otherInRoomModel_0');
    b.emit('otherInRoomModel_0', rider('cross', 'Bob'));
    assert.equal((await seen).socketId, b.id);
    a.emit('sendPlayerTransform', { ...rider('cross', 'Ann'), speed: '20', distance: '1.5' });
    b.emit('sendPlayerTransform', { ...rider('cross', 'Bob'), speed: '21', distance: '2.5' });
    // Each node sends the whole shard's list, in join order, to its own members.
    for (const c of [a, b]) {
      const list = await nextWhere(c, 'obtainPlayerTransform', (p) => p.raceDataList.length === 2, 3000);
      assert.deepEqual(list.raceDataList.map((e) => [e.socketId, e.nickName, e.distance]), [[a.id, 'Ann', '1.5'], [b.id, 'Bob', '2.5']]);
    }
    const chat = next(b, 'sendMessage');
    a.emit('raceChat', { nickName: 'Ann', room: 'cross', message: 'hello across' });
    assert.deepEqual(await chat, { socketId: a.id, nickName: 'Ann', message: 'hello across' });
    const left = next(a, 'whoLeaveRace');
    const bId = b.id;
    b.disconnect();
    assert.deepEqual(await left, { socketId: bId });
    const list = await nextWhere(a, 'obtainPlayerTransform', (p) => p.raceDataList.length === 1, 3000);
    assert.equal(list.raceDataList[0].socketId, a.id);
    a.disconnect();
  });

  await t.test('head to head across nodes: one seat left goes to one rider, the race runs for all', async () => {
    const riders = [];
    for (let i = 0; i < 4; i++) riders.push(await onNode(i % 2, '/sprite/PKRoom'));
    // The first asks alone, so it is the owner; then three more.
    riders[0].emit('isCanjoinRoom', seatAsk('r0'));
    assert.deepEqual(await next(riders[0], 'pkCanJoin'), { canJoin: 'true' });
    for (const [i, c] of riders.entries()) {
      if (i === 0) continue;
      c.emit('isCanjoinRoom', seatAsk(`r${i}`));
      assert.deepEqual(await next(c, 'pkCanJoin'), { canJoin: 'true' });
    }
    // Two riders, one on each node, ask for the last seat at once: exactly one gets it.
    const last = [await onNode(0, '/sprite/PKRoom'), await onNode(1, '/sprite/PKRoom')];
    const answers = last.map((c) => next(c, 'pkCanJoin', 3000));
    last.forEach((c, i) => c.emit('isCanjoinRoom', seatAsk(`last${i}`)));
    const got = (await Promise.all(answers)).map((a) => a.canJoin);
    assert.deepEqual([...got].sort(), ['false', 'true']);
    const fifth = last[got.indexOf('true')];
    riders.push(fifth);
    last[got.indexOf('false')].disconnect();
    // Everyone moves to the race and sees the same list in the same order, whatever node it is on.
    const goes = riders.map((c) => next(c, 'goToPk', 3000));
    fifth.emit('goPkScene', { roomName: 'room1' });
    await Promise.all(goes);
    const lists = await Promise.all(riders.map(async (c) => {
      const p = next(c, 'pkRoomUsersInfo');
      c.emit('roomUsers', { roomName: 'room1' });
      return parseList(await p).map((x) => x.socketId);
    }));
    for (const l of lists) assert.deepEqual(l, riders.map((c) => c.id));
    // Only the owner's "PKBegin" counts, and the race begins for every member.
    const notYet = collect(riders[2], 'gameBegin', 300);
    riders[1].emit('PKBegin', { roomName: 'room1' });
    assert.equal((await notYet).length, 0);
    const begins = riders.map((c) => next(c, 'gameBegin', 3000));
    riders[0].emit('PKBegin', { roomName: 'room1' });
    await Promise.all(begins);
    const speeds = riders.map((c) => nextWhere(c, 'changeNpcSpeed', (p) => p.speed === '33.5', 3000));
    riders[3].emit('npcSpeed', { socketId: riders[3].id, speed: '33.5', roomName: 'room1', isNpc: 'false' });
    for (const s of await Promise.all(speeds)) assert.equal(s.socketId, riders[3].id);
    // The owner leaves: the next real participant owns the room now.
    const gone = next(riders[1], 'playerLeaveRoom');
    const ownerId = riders[0].id;
    riders[0].disconnect();
    assert.deepEqual(await gone, { socketId: ownerId });
    const info = await new Promise((resolve) => {
      riders[1].once('pkRoomUsersInfo', resolve);
      riders[1].emit('roomUsers', { roomName: 'room1' });
    });
    assert.deepEqual(parseList(info).map((x) => x.socketId), riders.slice(1).map((c) => c.id));
    riders.forEach((c) => c.disconnect());
    await sleep(300);
  });

  await t.test('a killed node: its riders come back through the proxy within 5 s, the rooms intact', async () => {
    // A head-to-head race of five through the proxy: round robin puts them on both nodes.
    const racers = [];
    for (let i = 0; i < 5; i++) {
      const c = connect('/sprite/PKRoom');
      if (!c.connected) await next(c, 'connect', 5000);
      c.emit('isCanjoinRoom', { ...seatAsk(`k${i}`), roomName: 'room2' });
      assert.deepEqual(await next(c, 'pkCanJoin'), { canJoin: 'true' });
      racers.push(c);
    }
    const goes = racers.map((c) => next(c, 'goToPk', 3000));
    racers[4].emit('goPkScene', { roomName: 'room2' });
    await Promise.all(goes);
    const begins = racers.map((c) => next(c, 'gameBegin', 3000));
    racers[0].emit('PKBegin', { roomName: 'room2' });
    await Promise.all(begins);
    const ids = racers.map((c) => c.id);
    // Two free riders through the proxy, and a waiting-room pair of which one sits on the node to be killed and
    // will not come back.
    const free = [connect('/sprite/roadRaceRoom'), connect('/sprite/roadRaceRoom')];
    for (const [i, c] of free.entries()) {
      if (!c.connected) await next(c, 'connect', 5000);
      c.emit('requstStart', { nickName: `F${i}` });
      await next(c, 'mySocketId');
      c.emit('sendPlayerTransform', { ...rider('killed', `F${i}`), speed: '20', distance: String(i) });
    }
    const freeIds = free.map((c) => c.id);
    const stayer = await onNode(1, '/sprite/PKRoom');
    const leaver = await onNode(0, '/sprite/PKRoom');
    stayer.emit('isCanjoinRoom', { ...seatAsk('stayer'), roomName: 'room3' });
    await next(stayer, 'pkCanJoin');
    leaver.emit('isCanjoinRoom', { ...seatAsk('leaver'), roomName: 'room3' });
    await next(leaver, 'pkCanJoin');
    const leaverId = leaver.id;
    // The race of room2 reports on, so that it is not idle; that of room4 is started through the node to be killed
    // and then stays idle: the node left must free it.
    const keepRacing = setInterval(() => {
      const c = racers.find((r) => r.connected);
      if (c) c.emit('npcSpeed', { socketId: c.id, speed: '20', roomName: 'room2', isNpc: 'false' });
    }, 500);
    t.after(() => clearInterval(keepRacing));
    const idleOwner = await onNode(0, '/sprite/PKRoom');
    const idleRider = await onNode(1, '/sprite/PKRoom');
    const lobbyWatch = await onNode(1, '/sprite/PKRoom');
    for (const [i, c] of [idleOwner, idleRider].entries()) {
      c.emit('isCanjoinRoom', { ...seatAsk(`idle${i}`), roomName: 'room4' });
      assert.deepEqual(await next(c, 'pkCanJoin'), { canJoin: 'true' });
    }
    const idleGo = next(idleRider, 'goToPk');
    idleOwner.emit('goPkScene', { roomName: 'room4' });
    await idleGo;
    const room4 = (p) => parseList(p).find((r) => r.roomName === 'room4');
    const freed = nextWhere(lobbyWatch, 'pkRoomInfo', (p) => room4(p).isAllowIn === 'true' && room4(p).playerCount === '0', 15000);

    const dropAt = new Map();
    for (const c of [...racers, ...free]) c.once('disconnect', () => dropAt.set(c, Date.now()));
    await cluster.nodes[0].kill();
    const until = Date.now() + 3000;
    while (dropAt.size < 3 && Date.now() < until) await sleep(20);
    assert.ok(dropAt.size >= 3, `riders of the killed node lost their connection (${dropAt.size})`);
    await Promise.all([...dropAt.keys()].map((c) => (c.connected ? null : next(c, 'connect', 5000))));
    for (const [c, at] of dropAt) {
      assert.ok(Date.now() - at < 5000, `came back ${Date.now() - at} ms after the drop`);
      assert.equal(c.recovered, true, 'the same connection id, recovered');
    }
    assert.deepEqual(racers.map((c) => c.id), ids);
    assert.deepEqual(free.map((c) => c.id), freeIds);

    // The race goes on: the same participants in the same order (the same owner), every speed to everyone.
    for (const c of racers) {
      const p = next(c, 'pkRoomUsersInfo');
      c.emit('roomUsers', { roomName: 'room2' });
      assert.deepEqual(parseList(await p).map((x) => x.socketId), ids);
    }
    const moved = [...dropAt.keys()].find((c) => racers.includes(c));
    const speeds = racers.map((c) => nextWhere(c, 'changeNpcSpeed', (p) => p.speed === '31', 3000));
    moved.emit('npcSpeed', { socketId: moved.id, speed: '31', roomName: 'room2', isNpc: 'false' });
    await Promise.all(speeds);
    // The free ride too: both riders in each other's list, with their ids of before.
    for (const c of free) {
      const list = await nextWhere(c, 'obtainPlayerTransform', (p) => p.raceDataList.length === 2, 3000);
      assert.deepEqual(list.raceDataList.map((e) => e.socketId).sort(), [...freeIds].sort());
    }
    // The rider that never came back is let go after the grace time, as a drop.
    assert.deepEqual(await next(stayer, 'playerLeaveRoom', 12000), { socketId: leaverId });
    // The idle race of the killed node is freed by the node left, and the one that reports goes on.
    await freed;
    assert.match(fs.readFileSync(path.join(cluster.logDir, `${cluster.nodes[1].name}.log`), 'utf8'), /room4 freed/);
    const info = next(racers[1], 'pkRoomUsersInfo');
    racers[1].emit('roomUsers', { roomName: 'room2' });
    assert.deepEqual(parseList(await info).map((x) => x.socketId), ids);
  });
});

test('bin/cluster.js prints one line per node and stops everything on SIGTERM', { timeout: 60000 }, async () => {
  const dataDir = scratch('cli');
  const child = spawn(process.execPath, [path.join(__dirname, '..', 'bin', 'cluster.js'), '--port', '0', '--nodes', '2',
    '--data', dataDir], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  try {
    const deadline = Date.now() + 40000;
    while (!/^listening http:\/\/127\.0\.0\.1:\d+$/m.test(out)) {
      assert.ok(Date.now() < deadline && child.exitCode === null, `no "listening" line: ${out}\n${err}`);
      await sleep(100);
    }
    const lines = out.trim().split('\n');
    assert.equal(lines.length, 3);
    const nodes = lines.slice(0, 2).map((l, i) => {
      const m = /^node (\d+) pid (\d+) port (\d+)$/.exec(l);
      assert.ok(m, l);
      assert.equal(Number(m[1]), i + 1);
      return { pid: Number(m[2]), port: Number(m[3]) };
    });
    for (const n of nodes) assert.equal((await getJson(n.port, '/health')).status, 200);
    const exited = new Promise((r) => child.once('exit', (code) => r(code)));
    child.kill('SIGTERM');
    assert.equal(await exited, 0);
    for (const n of nodes) assert.throws(() => process.kill(n.pid, 0), { code: 'ESRCH' });
    await assert.rejects(fetch(`http://127.0.0.1:${nodes[0].port}/health`));
  } finally {
    if (child.exitCode === null) child.kill('SIGKILL');
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
