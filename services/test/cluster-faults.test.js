'use strict';
// A real cluster on loopback whose parts fail under it: the shared store restarting (its state gone), a node
// frozen past its lease. Riders must keep their ids and places, and nobody may stay invisible to anyone.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { io } = require('socket.io-client');
const Redis = require('ioredis');
const { startCluster } = require('../src/cluster');
const helpers = require('./helpers');

const { sleep, parseList } = helpers;
const next = (socket, event, ms = 5000) => helpers.next(socket, event, ms);
const nextWhere = (socket, event, pred, ms = 5000) => helpers.nextWhere(socket, event, pred, ms);

function scratch(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `ride-faults-${name}-`));
  // PostgreSQL runs as its own user when the tests run as root: it must reach the folder.
  fs.chmodSync(dir, 0o755);
  return dir;
}

const rider = (room, name) => ({
  currentPoint: '3', playerPath: '1', nickName: name, avator: 'http://127.0.0.1/a.jpg', room, watchType: '0',
  gameModel: '0',
});
const seatAsk = (name, roomName = 'room1') => ({ roomName, avatar: 'http://127.0.0.1/a.jpg', accountId: `acct-${name}`, nickName: name });

/** A cluster of two nodes for the test `t`, with clients that connect to one node each and are closed after. */
async function twoNodes(t, name, nodeArgs) {
  const dataDir = scratch(name);
  const cluster = await startCluster({ nodes: 2, dataDir, nodeArgs });
  const clients = [];
  t.after(async () => {
    clients.forEach((c) => c.disconnect());
    await cluster.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });
  const onNode = async (i, nsp, opts = {}) => {
    const c = io(`http://127.0.0.1:${cluster.nodes[i].port}${nsp}`, { transports: ['websocket'], forceNew: true, reconnection: false, ...opts });
    clients.push(c);
    c.drops = 0;
    c.on('disconnect', () => { c.drops += 1; });
    await next(c, 'connect');
    return c;
  };
  return { cluster, onNode };
}

/** Every `ms`, each free rider reports its position (the module reports every 1.2 s). */
function reporting(t, riders, room, ms = 200) {
  const timer = setInterval(() => {
    riders.forEach((c, i) => c.connected && c.emit('sendPlayerTransform', { ...rider(room, `F${i}`), speed: '20', distance: String(i) }));
  }, ms);
  t.after(() => clearInterval(timer));
}

const listed = (c, ids, ms) => nextWhere(c, 'obtainPlayerTransform',
  (p) => p.raceDataList.map((e) => e.socketId).sort().join() === [...ids].sort().join(), ms);

test('Redis restarted with its state gone: every node writes back its riders; ids, shards and races go on', { timeout: 90000 }, async (t) => {
  const { cluster, onNode } = await twoNodes(t, 'redis', ['--transform-interval', '0.2', '--recovery-grace', '3',
    '--race-idle-timeout', '30']);
  // Free riders on both nodes in one shard.
  const free = [await onNode(0, '/sprite/roadRaceRoom'), await onNode(1, '/sprite/roadRaceRoom')];
  for (const [i, c] of free.entries()) c.emit('otherInRoomModel_0', rider('shared', `F${i}`));
  reporting(t, free, 'shared');
  const freeIds = free.map((c) => c.id);
  for (const c of free) await listed(c, freeIds);
  // A shard's member set lost on its own (the rest of the store intact): the nodes notice their riders missing.
  const admin = new Redis(cluster.redisUrl);
  try {
    assert.equal(await admin.del('ride:fr:/sprite/roadRaceRoom:shared#0'), 1);
  } finally {
    admin.disconnect();
  }
  for (const c of free) await listed(c, freeIds, 8000);

  // A race of two real riders on different nodes and a pace rider, begun; a waiting room with one rider.
  const [owner, other] = [await onNode(0, '/sprite/PKRoom'), await onNode(1, '/sprite/PKRoom')];
  for (const [c, who] of [[owner, 'Own'], [other, 'Oth']]) {
    c.emit('isCanjoinRoom', seatAsk(who));
    assert.deepEqual(await next(c, 'pkCanJoin'), { canJoin: 'true' });
  }
  const npc = next(owner, 'joinNpc');
  owner.emit('giveOnePerson', { roomName: 'room1' });
  const pace = await npc;
  const goes = [owner, other].map((c) => next(c, 'goToPk'));
  owner.emit('goPkScene', { roomName: 'room1' });
  await Promise.all(goes);
  const begins = [owner, other].map((c) => next(c, 'gameBegin'));
  owner.emit('PKBegin', { roomName: 'room1' });
  await Promise.all(begins);
  const raceIds = [owner.id, other.id, pace.socketId];
  const waiter = await onNode(1, '/sprite/PKRoom');
  waiter.emit('isCanjoinRoom', seatAsk('Wai', 'room2'));
  assert.deepEqual(await next(waiter, 'pkCanJoin'), { canJoin: 'true' });

  await cluster.stopRedis();
  await sleep(2000);
  await cluster.startRedis();
  const back = Date.now();

  // Within a few seconds both free riders see each other again, and so does one who joins now.
  for (const c of free) await listed(c, freeIds, 8000);
  const late = await onNode(0, '/sprite/roadRaceRoom');
  late.emit('otherInRoomModel_0', rider('shared', 'Late'));
  reporting(t, [late], 'shared');
  for (const c of [...free, late]) await listed(c, [...freeIds, late.id], 5000);
  assert.ok(Date.now() - back < 10000, `${Date.now() - back} ms after the restart`);

  // The race goes on: the same participants in the same order (the same owner), speeds relayed both ways.
  for (const c of [owner, other]) {
    const users = next(c, 'pkRoomUsersInfo');
    c.emit('roomUsers', { roomName: 'room1' });
    assert.deepEqual(parseList(await users).map((x) => x.socketId), raceIds);
  }
  const own = nextWhere(owner, 'changeNpcSpeed', (p) => p.socketId === other.id && p.speed === '31');
  other.emit('npcSpeed', { socketId: other.id, speed: '31', roomName: 'room1', isNpc: 'false' });
  await own;
  const paced = nextWhere(other, 'changeNpcSpeed', (p) => p.socketId === pace.socketId);
  owner.emit('npcSpeed', { socketId: pace.socketId, speed: '33', roomName: 'room1', isNpc: 'True' });
  await paced;
  // The lobby: the racing instance admits nobody; the waiting room is still the one its room fills.
  const newcomer = await onNode(0, '/sprite/PKRoom');
  const alone = next(newcomer, 'currentRoomPlayerInfo');
  newcomer.emit('isCanjoinRoom', seatAsk('New'));
  assert.deepEqual(parseList(await alone).map((x) => x.socketId), [newcomer.id]);
  const joiner = await onNode(0, '/sprite/PKRoom');
  const withWaiter = next(joiner, 'currentRoomPlayerInfo');
  joiner.emit('isCanjoinRoom', seatAsk('Joi', 'room2'));
  assert.deepEqual(parseList(await withWaiter).map((x) => x.socketId), [waiter.id, joiner.id]);

  // Nobody was dropped or renumbered.
  for (const c of [...free, owner, other, waiter]) assert.equal(c.drops, 0);
  assert.deepEqual(free.map((c) => c.id), freeIds);
});

test('Redis restarted while one node lags: its racers keep their seats in instances the others wrote back first', { timeout: 90000 }, async (t) => {
  const { cluster, onNode } = await twoNodes(t, 'redis-lag', ['--transform-interval', '0.2', '--recovery-grace', '3',
    '--race-idle-timeout', '30']);
  const late = cluster.nodes[1];
  t.after(() => {
    try { process.kill(late.pid, 'SIGCONT'); } catch { /* gone */ }
  });
  // A begun race of a rider on each node; both report their speed often (within the event budget).
  const racers = [await onNode(0, '/sprite/PKRoom'), await onNode(1, '/sprite/PKRoom')];
  for (const [i, c] of racers.entries()) {
    c.emit('isCanjoinRoom', seatAsk(`R${i}`));
    assert.deepEqual(await next(c, 'pkCanJoin'), { canJoin: 'true' });
  }
  const goes = racers.map((c) => next(c, 'goToPk'));
  racers[0].emit('goPkScene', { roomName: 'room1' });
  await Promise.all(goes);
  const begins = racers.map((c) => next(c, 'gameBegin'));
  racers[0].emit('PKBegin', { roomName: 'room1' });
  await Promise.all(begins);
  const timer = setInterval(() => {
    for (const c of racers) c.emit('npcSpeed', { socketId: c.id, speed: '30', roomName: 'room1', isNpc: 'false' });
  }, 100);
  t.after(() => clearInterval(timer));

  // The lagging node sleeps through the restart; the other one writes the race back before it wakes, so the
  // lagging node's first speed finds the instance there without its rider.
  process.kill(late.pid, 'SIGSTOP');
  await cluster.stopRedis();
  await cluster.startRedis();
  const admin = new Redis(cluster.redisUrl);
  try {
    const deadline = Date.now() + 5000;
    while (!(await admin.keys('ride:pk:room1~*')).length && Date.now() < deadline) await sleep(20);
    assert.ok((await admin.keys('ride:pk:room1~*')).length, 'the awake node wrote the race back');
  } finally {
    admin.disconnect();
  }
  process.kill(late.pid, 'SIGCONT');
  const back = Date.now();

  // Within the recovery bound, speeds go both ways again, and both stay participants.
  const heard = (to, from) => nextWhere(to, 'changeNpcSpeed', (p) => p.socketId === from.id, 5000);
  await Promise.all([heard(racers[0], racers[1]), heard(racers[1], racers[0])]);
  assert.ok(Date.now() - back < 5000, `${Date.now() - back} ms after the lagging node woke`);
  await sleep(1500);
  for (const c of racers) {
    const users = next(c, 'pkRoomUsersInfo');
    c.emit('roomUsers', { roomName: 'room1' });
    assert.deepEqual(parseList(await users).map((x) => x.socketId), racers.map((r) => r.id));
  }
  await Promise.all([heard(racers[0], racers[1]), heard(racers[1], racers[0])]);
  for (const c of racers) assert.equal(c.drops, 0);
});

const FORM = new URLSearchParams({
  accountId: 'outage-rider', startTime: '2026-03-04 05:06:07', sumMileage: '3.25', sumDuration: '600',
  sumCalorie: '41.00', deviceType: '1', turns: '12', paceList: '20.5,21.0', rpmList: '70,72',
}).toString();
const upload = (url) => fetch(`${url}/velto/api/saveUserSportData`, {
  method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: FORM,
});

test('the database stopped: rooms and avatars go on through the proxy, records answer 503, health says why', { timeout: 90000 }, async (t) => {
  const { cluster, onNode } = await twoNodes(t, 'db', ['--transform-interval', '0.2']);
  assert.equal((await upload(cluster.url)).status, 200);
  await cluster.stopDatabase();
  // Long enough for the proxy to have taken out a node whose check fails (three checks a second apart).
  await sleep(4000);
  for (const n of cluster.nodes) {
    const res = await fetch(`http://127.0.0.1:${n.port}/health`);
    const body = await res.json();
    assert.equal(res.status, 200);
    assert.equal(body.ok, false);
    assert.equal(body.serving, true);
    assert.match(body.checks.records, /^down: /);
    assert.equal(body.checks.redis, 'up');
  }
  // Through the proxy: pictures, a free ride and a head-to-head seat, as ever.
  const avatar = await fetch(`${cluster.url}/avatars/3.jpg`);
  assert.equal(avatar.status, 200);
  const c = io(`${cluster.url}/sprite/roadRaceRoom`, { transports: ['websocket'], forceNew: true, reconnection: false });
  t.after(() => c.disconnect());
  await next(c, 'connect');
  c.emit('requstStart', { nickName: 'Out' });
  await next(c, 'mySocketId');
  const p = io(`${cluster.url}/sprite/PKRoom`, { transports: ['websocket'], forceNew: true, reconnection: false });
  t.after(() => p.disconnect());
  await next(p, 'connect');
  p.emit('isCanjoinRoom', seatAsk('Out'));
  assert.deepEqual(await next(p, 'pkCanJoin'), { canJoin: 'true' });
  // The records, only they, are unavailable, and say when to come back.
  for (const res of [await fetch(`${cluster.url}/velto/api/records`), await upload(cluster.url)]) {
    assert.equal(res.status, 503);
    assert.ok(Number(res.headers.get('retry-after')) >= 1);
  }
  await cluster.startDatabase();
  const deadline = Date.now() + 15000;
  let status = 0;
  while (status !== 200 && Date.now() < deadline) {
    status = (await fetch(`${cluster.url}/velto/api/records?accountId=outage-rider`)).status;
    if (status !== 200) await sleep(200);
  }
  assert.equal(status, 200);
  assert.equal((await upload(cluster.url)).status, 200);
  assert.equal((await (await fetch(`http://127.0.0.1:${cluster.nodes[0].port}/health`)).json()).ok, true);
});

test('a node frozen past its lease: its riders are moved to the other node, and nobody stays invisible', { timeout: 90000 }, async (t) => {
  const { cluster, onNode } = await twoNodes(t, 'frozen', ['--transform-interval', '0.2', '--recovery-grace', '2']);
  const frozen = cluster.nodes[0];
  t.after(() => {
    try { process.kill(frozen.pid, 'SIGCONT'); } catch { /* gone */ }
  });
  // Free riders through the proxy, spread over both nodes, that reconnect by themselves as the module's do.
  const viaProxy = [];
  for (let i = 0; i < 4; i++) {
    const c = io(`${cluster.url}/sprite/roadRaceRoom`, { transports: ['websocket'], forceNew: true, reconnectionDelay: 200 });
    t.after(() => c.disconnect());
    c.drops = 0;
    c.on('disconnect', () => { c.drops += 1; });
    await next(c, 'connect');
    viaProxy.push(c);
  }
  // One rider straight on the node to be frozen: no proxy can cut it.
  const direct = await onNode(0, '/sprite/roadRaceRoom');
  const everyone = [...viaProxy, direct];
  reporting(t, everyone, 'frozen');
  for (const c of everyone) await listed(c, everyone.map((x) => x.id));

  process.kill(frozen.pid, 'SIGSTOP');
  // The proxy takes the node out and cuts its sessions: its riders reconnect through the other node.
  const deadline = Date.now() + 15000;
  const moved = () => viaProxy.filter((c) => c.drops > 0);
  while ((moved().length < 1 || moved().some((c) => !c.connected)) && Date.now() < deadline) await sleep(100);
  assert.ok(moved().length >= 1, 'riders of the frozen node were cut');
  assert.ok(moved().every((c) => c.connected), 'and came back');
  await sleep(3000);
  process.kill(frozen.pid, 'SIGCONT');

  // Awake, the node finds it was taken over and lets its remaining connection go.
  if (direct.connected) await next(direct, 'disconnect', 8000);
  // Everyone through the proxy sees everyone, with the ids they have now.
  const ids = viaProxy.map((c) => c.id);
  for (const c of viaProxy) await listed(c, ids, 8000);
  const lines = fs.readFileSync(path.join(cluster.logDir, 'node1.log'), 'utf8');
  assert.match(lines, /this node was taken over by the others/);
});
