'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startTestServer, withServer, next, nextWhere, collect, collectAll, allStrings } = require('./helpers');

const ROAD = '/sprite/roadRaceRoom';
const BOAT = '/sprite/boatRaceRoom';

function model(s, name, room = 'bikeRoom1', extra = {}) {
  return {
    currentPoint: '0', playerPath: '2', socketId: s.id, nickName: name, avator: `http://img/${name}.jpg`,
    room, watchType: '0', gameModel: '0', ...extra,
  };
}

function report(name, speed, distance, room = 'bikeRoom1', extra = {}) {
  return {
    currentPoint: '17', speed, playerPath: '1', distance, room, nickName: name, avator: `http://img/${name}.jpg`,
    gameModel: '0', watchType: '0', ...extra,
  };
}

/** Connect, ask "requstStart" and return the client with its id confirmed. */
async function rider(srv, ns = ROAD) {
  const s = await srv.connect(ns);
  const id = next(s, 'mySocketId');
  s.emit('requstStart', { nickName: 'x' });
  assert.deepEqual(await id, { socketId: s.id });
  return s;
}

async function announce(s, others, name, room) {
  const seen = others.map((o) => nextWhere(o, 'otherInRoomModel_0', (p) => p.socketId === s.id));
  s.emit('otherInRoomModel_0', model(s, name, room));
  return Promise.all(seen);
}

test('every "requstStart" is answered with "mySocketId" on both free-ride endpoints, whatever its name', () => withServer(async (srv) => {
  // The module waits for this answer to start its ride: a name the server would not relay is no reason to refuse.
  const payloads = [{ nickName: 'Ann' }, { nickName: '' }, { nickName: '   ' }, { nickName: 'A\tnn' },
    { nickName: 'x'.repeat(65) }, { nickName: '😀'.repeat(33) }, { nickName: {} }, {}, null, 'text'];
  for (const ns of [ROAD, BOAT]) {
    const s = await srv.connect(ns);
    for (const p of payloads) {
      const id = next(s, 'mySocketId');
      s.emit('requstStart', p);
      assert.deepEqual(await id, { socketId: s.id }, JSON.stringify(p));
    }
  }
}));

test('names are cleaned and cut, never refused; chat lines count characters, not UTF-16 units', () => withServer(async (srv) => {
  const a = await rider(srv);
  const b = await rider(srv);
  await announce(a, [], 'Ann');
  await announce(b, [a], 'Bob');
  const cases = [
    ['', 'Rider'],
    ['  \t ', 'Rider'],
    ['Ann\tLee', 'Ann Lee'],
    ['  Ann   Lee  ', 'Ann Lee'],
    ['x'.repeat(65), 'x'.repeat(64)],
    ['😀'.repeat(33), '😀'.repeat(33)],
    ['😀'.repeat(65), '😀'.repeat(64)],
    // A thumb with its skin tone is two code points: it is kept whole or not at all.
    [`${'x'.repeat(63)}👍🏽`, 'x'.repeat(63)],
    ['Ann\u0000\u0085', 'Ann'],
  ];
  for (const [sent, shown] of cases) {
    const announced = next(a, 'otherInRoomModel_0');
    b.emit('otherInRoomModel_0', { ...model(b, 'Bob'), nickName: sent });
    assert.equal((await announced).nickName, shown, JSON.stringify(sent));
    b.emit('sendPlayerTransform', { ...report('Bob', '20', '1'), nickName: sent });
    const list = await nextWhere(a, 'obtainPlayerTransform', (p) => p.raceDataList.some((e) => e.socketId === b.id && e.nickName === shown));
    assert.ok(list);
  }
  // The module's input allows 200 characters; 200 emoji are 400 UTF-16 units.
  for (const message of ['😀'.repeat(200), `${'é'.repeat(199)}👍`]) {
    const chat = next(a, 'sendMessage');
    b.emit('raceChat', { nickName: 'Bob', room: 'bikeRoom1', message });
    assert.equal((await chat).message, message);
  }
}));

test('"otherInRoomModel_0" joins the room and reaches the others with the sender\'s own id', () => withServer(async (srv) => {
  const a = await rider(srv);
  const b = await rider(srv);
  const elsewhere = await rider(srv);
  elsewhere.emit('otherInRoomModel_0', model(elsewhere, 'Eli', 'room3'));
  b.emit('otherInRoomModel_0', model(b, 'Bob'));
  await new Promise((r) => setTimeout(r, 50));
  const got = next(b, 'otherInRoomModel_0');
  const own = collect(a, 'otherInRoomModel_0');
  const away = collect(elsewhere, 'otherInRoomModel_0');
  a.emit('otherInRoomModel_0', model(a, 'Ann', 'bikeRoom1', { socketId: 'forged-id' }));
  const p = await got;
  assert.deepEqual(p, { ...model(a, 'Ann'), socketId: a.id });
  assert.ok(allStrings(p));
  assert.equal((await own).length, 0);
  assert.equal((await away).length, 0);
}));

test('two riders in one room see each other\'s reports in "obtainPlayerTransform"', () => withServer(async (srv) => {
  const a = await rider(srv);
  const b = await rider(srv);
  await announce(a, [], 'Ann');
  await announce(b, [a], 'Bob');
  a.emit('sendPlayerTransform', report('Ann', '25.5', '1.20'));
  b.emit('sendPlayerTransform', report('Bob', '30', '0.80'));
  const both = (p) => Array.isArray(p.raceDataList) && p.raceDataList.length === 2;
  const [la, lb] = await Promise.all([nextWhere(a, 'obtainPlayerTransform', both), nextWhere(b, 'obtainPlayerTransform', both)]);
  for (const list of [la.raceDataList, lb.raceDataList]) {
    const byId = Object.fromEntries(list.map((e) => [e.socketId, e]));
    assert.deepEqual(byId[a.id], { ...report('Ann', '25.5', '1.20'), socketId: a.id });
    assert.deepEqual(byId[b.id], { ...report('Bob', '30', '0.80'), socketId: b.id });
    for (const e of list) assert.ok(allStrings(e));
  }
  // The latest report replaces the earlier one.
  a.emit('sendPlayerTransform', report('Ann', '12', '1.50'));
  const later = await nextWhere(b, 'obtainPlayerTransform', (p) => p.raceDataList.some((e) => e.socketId === a.id && e.speed === '12'));
  assert.equal(later.raceDataList.length, 2);
  assert.equal(later.raceDataList.find((e) => e.socketId === a.id).distance, '1.50');
}));

test('the position list comes at the set interval and stays within its room and endpoint', () => withServer(async (srv) => {
  const a = await rider(srv);
  const b = await rider(srv);
  const boat = await rider(srv, BOAT);
  await announce(a, [], 'Ann', 'bikeRoom1');
  b.emit('otherInRoomModel_0', model(b, 'Bob', 'bikeRoom2'));
  boat.emit('otherInRoomModel_0', model(boat, 'Oli', 'bikeRoom1'));
  a.emit('sendPlayerTransform', report('Ann', '20', '1'));
  await nextWhere(a, 'obtainPlayerTransform', (p) => p.raceDataList.length === 1);
  const lists = await collect(a, 'obtainPlayerTransform', 500);
  assert.ok(lists.length >= 2 && lists.length <= 8, `got ${lists.length} lists in 500 ms at a 100 ms interval`);
  for (const l of lists) assert.deepEqual(l.raceDataList.map((e) => e.socketId), [a.id]);
  assert.equal(b.received.filter((r) => r.event === 'obtainPlayerTransform').length, 0);
  assert.equal(boat.received.filter((r) => r.event === 'obtainPlayerTransform').length, 0);
}, { transformIntervalMs: 100 }));

test('"raceChat" reaches the others as "sendMessage", rate-limited', () => withServer(async (srv) => {
  const a = await rider(srv);
  const b = await rider(srv);
  await announce(a, [], 'Ann');
  await announce(b, [a], 'Bob');
  const got = next(b, 'sendMessage');
  const echo = collect(a, 'sendMessage');
  a.emit('raceChat', { socketId: a.id, nickName: 'Ann', room: 'bikeRoom1', message: 'hi' });
  const m = await got;
  assert.equal(m.nickName, 'Ann');
  assert.equal(m.message, 'hi');
  assert.equal(m.socketId, a.id);
  assert.ok(allStrings(m));
  assert.equal((await echo).length, 0);
  // A burst: only the first few pass.
  const burst = collect(b, 'sendMessage', 300);
  for (let i = 0; i < 10; i++) a.emit('raceChat', { socketId: a.id, nickName: 'Ann', room: 'bikeRoom1', message: `m${i}` });
  const passed = await burst;
  assert.ok(passed.length >= 1 && passed.length <= 3, `passed ${passed.length}`);
}));

test('lone surrogates in names and messages reach the others replaced, as well-formed text', () => withServer(async (srv) => {
  const a = await rider(srv);
  const b = await rider(srv);
  await announce(a, [], 'Ann');
  const seen = nextWhere(a, 'otherInRoomModel_0', (p) => p.socketId === b.id);
  b.emit('otherInRoomModel_0', model(b, 'Bob\ud800', 'bikeRoom1', { avator: 'http://img/\udc00.jpg' }));
  const announced = await seen;
  assert.equal(announced.nickName, 'Bob\ufffd');
  assert.equal(announced.avator, 'http://img/\ufffd.jpg');
  const chat = next(a, 'sendMessage');
  b.emit('raceChat', { nickName: 'Bob', room: 'bikeRoom1', message: 'hi \udbff\udfff ok \udfff\ud800' });
  const m = await chat;
  assert.equal(m.message, 'hi \udbff\udfff ok \ufffd\ufffd');
  assert.equal(m.nickName, 'Bob\ufffd');
  b.emit('sendPlayerTransform', report('\ud83d', '20', '1'));
  const l = await nextWhere(a, 'obtainPlayerTransform', (p) => p.raceDataList.some((e) => e.socketId === b.id));
  assert.equal(l.raceDataList.find((e) => e.socketId === b.id).nickName, '\ufffd');
}));

test('"whoLeaveRace" when a rider drops or moves to another room', () => withServer(async (srv) => {
  const a = await rider(srv);
  const b = await rider(srv);
  const c = await rider(srv);
  await announce(a, [], 'Ann');
  await announce(b, [a], 'Bob');
  await announce(c, [a, b], 'Cid');
  let la = next(a, 'whoLeaveRace');
  let lb = next(b, 'whoLeaveRace');
  const cId = c.id;
  c.disconnect();
  assert.deepEqual(await la, { socketId: cId });
  assert.deepEqual(await lb, { socketId: cId });
  la = next(a, 'whoLeaveRace');
  b.emit('otherInRoomModel_0', model(b, 'Bob', 'bikeRoom2'));
  assert.deepEqual(await la, { socketId: b.id });
  // The leaver's report is gone from the list.
  a.emit('sendPlayerTransform', report('Ann', '20', '1'));
  const l = await next(a, 'obtainPlayerTransform');
  assert.deepEqual(l.raceDataList.map((e) => e.socketId), [a.id]);
}));

test('a crowded room is served in shards of 50: nobody is dropped, every list stays bounded', () => withServer(async (srv) => {
  const riders = [];
  for (let i = 0; i < 201; i++) {
    const s = await srv.connect(ROAD);
    s.emit('otherInRoomModel_0', model(s, `bot${i}`));
    s.emit('sendPlayerTransform', report(`bot${i}`, '20', '1'));
    riders.push(s);
  }
  const ann = await rider(srv);
  const annSeen = riders.map((o) => collect(o, 'otherInRoomModel_0', 400));
  ann.emit('otherInRoomModel_0', model(ann, 'Ann'));
  ann.emit('sendPlayerTransform', report('Ann', '30', '2'));
  riders.push(ann);
  const seenBy = (await Promise.all(annSeen)).filter((got) => got.some((p) => p.socketId === ann.id)).length;
  assert.ok(seenBy >= 1 && seenBy <= 49, `Ann's announce reached ${seenBy} riders, her shard-mates only`);
  // Every rider finds its own report in the lists it gets; no list holds more than a shard.
  const mine = await Promise.all(riders.map((s) => nextWhere(s, 'obtainPlayerTransform',
    (p) => p.raceDataList.some((e) => e.socketId === s.id), 3000)));
  for (const l of mine) assert.ok(l.raceDataList.length <= 50, `a list of ${l.raceDataList.length}`);
  const sizes = new Set(mine.map((l) => l.raceDataList.map((e) => e.socketId).sort().join()));
  assert.ok(sizes.size >= 5, `${sizes.size} shards for 202 riders`);
}));

test('a rider joins the first shard with room, sees its shard-mates only, and keeps its shard', () => withServer(async (srv) => {
  const [a, b, c, d] = [await rider(srv), await rider(srv), await rider(srv), await rider(srv)];
  await announce(a, [], 'Ann');
  await announce(b, [a], 'Bob');
  await announce(c, [a, b], 'Cid');
  const notA = collect(a, 'otherInRoomModel_0');
  d.emit('otherInRoomModel_0', model(d, 'Dan'));
  assert.deepEqual(await notA, [], 'the fourth rider is in the second shard');
  // Reports naming the room keep each rider in its own shard.
  for (const [s, n] of [[a, 'Ann'], [d, 'Dan']]) s.emit('sendPlayerTransform', report(n, '20', '1'));
  const la = await nextWhere(a, 'obtainPlayerTransform', (p) => p.raceDataList.length > 0);
  const ld = await nextWhere(d, 'obtainPlayerTransform', (p) => p.raceDataList.length > 0);
  assert.deepEqual(la.raceDataList.map((e) => e.socketId), [a.id]);
  assert.deepEqual(ld.raceDataList.map((e) => e.socketId), [d.id]);
  assert.equal(la.raceDataList[0].room, 'bikeRoom1');
  // A leaver frees a place in the first shard; the next rider takes it.
  const left = next(a, 'whoLeaveRace');
  const notD = collect(d, 'whoLeaveRace');
  c.disconnect();
  await left;
  assert.deepEqual(await notD, []);
  const e = await rider(srv);
  await announce(e, [a, b], 'Eve');
  const chat = next(a, 'sendMessage');
  const chatD = collect(d, 'sendMessage');
  e.emit('raceChat', { nickName: 'Eve', room: 'bikeRoom1', message: 'hello shard' });
  assert.equal((await chat).message, 'hello shard');
  assert.deepEqual(await chatD, []);
}, { shardSize: 3 }));

test('"raceWillClose" to every free-ride client when the server closes', async () => {
  const srv = await startTestServer();
  const a = await rider(srv);
  const boat = await rider(srv, BOAT);
  const wa = next(a, 'raceWillClose');
  const wb = next(boat, 'raceWillClose');
  await srv.stop();
  await Promise.all([wa, wb]);
});

test('malformed input on every free-ride event gets no answer and changes nothing', () => withServer(async (srv) => {
  const a = await rider(srv);
  const b = await rider(srv);
  await announce(a, [], 'Ann');
  await announce(b, [a], 'Bob');
  a.emit('sendPlayerTransform', report('Ann', '20', '1'));
  await nextWhere(b, 'obtainPlayerTransform', (p) => p.raceDataList.length === 1);

  const common = [undefined, null, 'text', 42, false, [], [report('Ann', '1', '1')], { room: ['bikeRoom1'] },
    { ...report('Ann', '1', '1'), pad: 'x'.repeat(9000) }];
  const m = model(b, 'Bob');
  const r = report('Bob', '99', '9');
  const bad = {
    otherInRoomModel_0: [{ ...m, playerPath: '4' }, { ...m, playerPath: '-1' }, { ...m, currentPoint: '1.5' },
      { ...m, room: 'bike room' }, { ...m, room: '' }, { ...m, avator: [] },
      { ...m, gameModel: 'boat' }, { ...m, watchType: 'metric' }, { ...m, socketId: 'x'.repeat(65) },
      (({ room, ...rest }) => rest)(m)],
    sendPlayerTransform: [{ ...r, speed: 'fast' }, { ...r, speed: '-1' }, { ...r, distance: 'NaN' }, { ...r, speed: '1e400' },
      { ...r, playerPath: '9' }, { ...r, room: 'x'.repeat(65) }, (({ speed, ...rest }) => rest)(r)],
    raceChat: [{ nickName: 'Bob', room: 'bikeRoom1', message: '' }, { nickName: 'Bob', room: 'bikeRoom1', message: 'x'.repeat(201) },
      { nickName: 'Bob', room: 'bikeRoom1', message: 'a\u0007b' }, { nickName: 'Bob', room: 'bikeRoom1' },
      { nickName: 'Bob', room: 'otherRoom', message: 'not a member' }, { nickName: 'Bob', room: 'bikeRoom1', message: 5, socketId: {} }],
  };
  const quietA = collectAll(a, 300);
  for (const [ev, list] of Object.entries(bad)) {
    for (const p of [...common, ...list]) {
      if (p === undefined) b.emit(ev);
      else b.emit(ev, p);
    }
    b.emit(ev, { ...m, ...r, message: 'two args' }, 'second');
  }
  const events = (await quietA).map((x) => x.event).filter((e) => e !== 'obtainPlayerTransform');
  assert.deepEqual(events, []);
  const mine = b.received.filter((x) => x.event === 'mySocketId');
  assert.equal(mine.length, 1); // only the answer to the well-formed request
  // Nothing changed: b's report never entered the list, both still in the room.
  const l = await next(a, 'obtainPlayerTransform');
  assert.deepEqual(l.raceDataList.map((e) => e.socketId), [a.id]);
  const chat = next(a, 'sendMessage');
  b.emit('raceChat', { nickName: 'Bob', room: 'bikeRoom1', message: 'still here' });
  assert.equal((await chat).message, 'still here');
}));
