'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startTestServer, withServer, next, nextWhere, collect, collectAll, parseList, allStrings, sleep } = require('./helpers');

const NS = '/sprite/PKRoom';
const who = (name) => ({ roomName: 'room1', avatar: `http://img/${name}.jpg`, accountId: `acc-${name}`, nickName: name });

/** Connect a lobby client and wait for its "socketId" and first "pkRoomInfo". */
async function lobby(srv) {
  const s = await srv.connect(NS);
  const deadline = Date.now() + 2000;
  while (!(s.received.some((r) => r.event === 'socketId') && s.received.some((r) => r.event === 'pkRoomInfo'))) {
    if (Date.now() > deadline) throw new Error('no greeting');
    await new Promise((r) => setTimeout(r, 5));
  }
  return s;
}

function greeting(s, event) {
  return s.received.find((r) => r.event === event).args[0];
}

async function join(s, name, room = 'room1') {
  const can = next(s, 'pkCanJoin');
  const list = next(s, 'currentRoomPlayerInfo');
  s.emit('isCanjoinRoom', { ...who(name), roomName: room });
  assert.equal((await can).canJoin, 'true');
  return parseList(await list);
}

/** Lobby clients seated in `room` in turn, the first its owner; resolves once the owner heard of each joiner. */
async function seated(srv, names, room = 'room1') {
  const members = [];
  for (const name of names) {
    const s = await lobby(srv);
    const heard = members.length ? next(members[0], 'playerJoinRoom') : null;
    await join(s, name, room);
    await heard;
    members.push(s);
  }
  return members;
}

/** A pace rider that `asker` adds to its waiting room: the participant its "joinNpc" names. */
function addPaceRider(asker, room = 'room1') {
  const npc = next(asker, 'joinNpc');
  asker.emit('giveOnePerson', { roomName: room });
  return npc;
}

/** "goPkScene" from `asker`; resolves once every one of `members` got "goToPk". */
async function startRace(asker, members, room = 'room1') {
  const goes = members.map((s) => next(s, 'goToPk'));
  asker.emit('goPkScene', { roomName: room });
  await Promise.all(goes);
}

function roomState(payload, name) {
  return parseList(payload).find((r) => r.roomName === name);
}

test('connect: "socketId" with the connection id and "pkRoomInfo" listing the four rooms', () => withServer(async (srv) => {
  const a = await lobby(srv);
  assert.deepEqual(greeting(a, 'socketId'), { socketId: a.id });
  const info = greeting(a, 'pkRoomInfo');
  const rooms = parseList(info);
  assert.deepEqual(rooms.map((r) => r.roomName), ['room1', 'room2', 'room3', 'room4']);
  for (const r of rooms) {
    assert.ok(allStrings(r));
    assert.equal(r.playerCount, '0');
    assert.equal(r.isAllowIn, 'true');
  }
}));

test('admission: joiner gets "pkCanJoin" and the full list, others "playerJoinRoom", lobby sees the count', () => withServer(async (srv) => {
  const a = await lobby(srv);
  const b = await lobby(srv);
  const c = await lobby(srv);
  const listA = await join(a, 'Ann');
  assert.deepEqual(listA, [{ nickName: 'Ann', socketId: a.id, accountId: 'acc-Ann', avatar: 'http://img/Ann.jpg' }]);

  const joined = next(a, 'playerJoinRoom');
  const info = nextWhere(c, 'pkRoomInfo', (p) => roomState(p, 'room1').playerCount === '2');
  const listB = await join(b, 'Bob');
  assert.deepEqual(listB.map((p) => p.socketId), [a.id, b.id]);
  assert.deepEqual(await joined, { nickName: 'Bob', socketId: b.id, accountId: 'acc-Bob', avatar: 'http://img/Bob.jpg' });
  const state = roomState(await info, 'room1');
  assert.equal(state.playerCount, '2');
  assert.equal(state.isAllowIn, 'true');
  // "playerJoinRoom" went to the other member only.
  assert.equal(b.received.filter((r) => r.event === 'playerJoinRoom').length, 0);
}));

test('pace riders: "joinNpc" to every member, never beyond 5; the next rider opens a new instance of the room', () => withServer(async (srv) => {
  const [a, b] = await seated(srv, ['Ann', 'Bob']);
  const npcIds = [];
  for (let i = 0; i < 3; i++) {
    const na = next(a, 'joinNpc');
    const nb = next(b, 'joinNpc');
    a.emit('giveOnePerson', { roomName: 'room1' });
    const [pa, pb] = await Promise.all([na, nb]);
    assert.deepEqual(pa, pb);
    assert.ok(allStrings(pa));
    for (const k of ['nickName', 'socketId', 'accountId', 'avatar']) assert.ok(pa[k].length > 0, k);
    assert.match(pa.avatar, /\/avatars\/([0-9]|[12][0-9]|3[01])\.jpg$/);
    npcIds.push(pa.socketId);
  }
  assert.equal(new Set([...npcIds, a.id, b.id]).size, 5);
  // Full: a sixth participant is never added.
  const extra = collect(a, 'joinNpc');
  b.emit('giveOnePerson', { roomName: 'room1' });
  assert.equal((await extra).length, 0);
  // The full waiting room is no longer the one the lobby fills: the next rider of "room1" opens a new one.
  const c = await lobby(srv);
  assert.deepEqual(roomState(greeting(c, 'pkRoomInfo'), 'room1'), { roomName: 'room1', playerCount: '0', isAllowIn: 'true' });
  const unheard = collect(a, 'playerJoinRoom');
  assert.deepEqual((await join(c, 'Cid')).map((p) => p.socketId), [c.id]);
  assert.deepEqual(await unheard, []);
  const infoNow = next(c, 'pkRoomInfo');
  a.emit('leaveTheRoom', { roomName: 'room1' });
  assert.equal(roomState(await infoNow, 'room1').playerCount, '1');
}));

test('race: "goToPk" once, joiners go to a new instance, participants, readiness, "gameBegin" from the owner', () => withServer(async (srv) => {
  const [a, b] = await seated(srv, ['Ann', 'Bob']);
  const npcId = (await addPaceRider(a)).socketId;
  await startRace(a, [a, b]);
  const again = collect(a, 'goToPk');
  b.emit('goPkScene', { roomName: 'room1' });
  assert.equal((await again).length, 0);

  const c = await lobby(srv);
  assert.deepEqual(roomState(greeting(c, 'pkRoomInfo'), 'room1'), { roomName: 'room1', playerCount: '0', isAllowIn: 'true' });
  assert.deepEqual((await join(c, 'Cid')).map((p) => p.socketId), [c.id]);

  // Same participant list, in the same order, for every member.
  const ua = next(a, 'pkRoomUsersInfo');
  const ub = next(b, 'pkRoomUsersInfo');
  a.emit('roomUsers', { socketId: a.id, roomName: 'room1' });
  b.emit('roomUsers', { socketId: b.id, roomName: 'room1' });
  const [usersA, usersB] = [parseList(await ua), parseList(await ub)];
  assert.deepEqual(usersA, usersB);
  assert.deepEqual(usersA.map((p) => p.socketId), [a.id, b.id, npcId]);
  assert.deepEqual(usersA.map((p) => p.isNpc), ['false', 'false', 'true']);
  for (const p of usersA) assert.ok(allStrings(p));

  const ready = async (s) => {
    const r = next(s, 'pkRoomPlayerUsersInfo');
    s.emit('obtainPKRoomPlayersInfo', { socketId: s.id, roomName: 'room1' });
    return parseList(await r).map((e) => e.isReady);
  };
  assert.deepEqual(await ready(a), ['false', 'false', 'true']);
  a.emit('imReady', { socketId: a.id, roomName: 'room1' });
  assert.deepEqual(await ready(b), ['true', 'false', 'true']);
  b.emit('imReady', { socketId: b.id, roomName: 'room1' });
  assert.deepEqual(await ready(a), ['true', 'true', 'true']);

  // Only the owner (first real participant) starts; "gameBegin" goes to every member once.
  const notYet = collect(a, 'gameBegin');
  b.emit('PKBegin', { socketId: b.id, roomName: 'room1' });
  assert.equal((await notYet).length, 0);
  const ba = next(a, 'gameBegin');
  const bb = next(b, 'gameBegin');
  a.emit('PKBegin', { socketId: a.id, roomName: 'room1' });
  await Promise.all([ba, bb]);
  const twice = collect(b, 'gameBegin');
  a.emit('PKBegin', { socketId: a.id, roomName: 'room1' });
  assert.equal((await twice).length, 0);
}));

test('speed relay: own and pace-rider "npcSpeed" reach every member as "changeNpcSpeed", both "isNpc" cases', () => withServer(async (srv) => {
  const [a, b] = await seated(srv, ['Ann', 'Bob']);
  const npc = await addPaceRider(a);

  const relay = async (from, payload) => {
    const ra = next(a, 'changeNpcSpeed');
    const rb = next(b, 'changeNpcSpeed');
    from.emit('npcSpeed', payload);
    const [pa, pb] = await Promise.all([ra, rb]);
    assert.deepEqual(pa, pb);
    assert.ok(allStrings(pa));
    return pa;
  };
  // The own rider, with "isNpc" "false" (and "FALSE").
  let got = await relay(b, { socketId: b.id, accountId: 'acc-Bob', speed: '20', roomName: 'room1', isNpc: 'false' });
  assert.equal(got.socketId, b.id);
  assert.equal(got.speed, '20');
  got = await relay(b, { socketId: b.id, accountId: 'acc-Bob', speed: '21.5', roomName: 'room1', isNpc: 'FALSE' });
  assert.equal(got.speed, '21.5');
  // A pace rider, with "isNpc" "True" (and "true", and a JSON boolean).
  for (const isNpc of ['True', 'true', true]) {
    got = await relay(a, { socketId: npc.socketId, accountId: npc.accountId, speed: '33', roomName: 'room1', isNpc });
    assert.equal(got.socketId, npc.socketId);
    assert.equal(got.speed, '33');
    assert.equal(got.isNpc, 'true');
  }

  // Not relayed: someone else's rider, an unknown id, a mismatched "isNpc", another room, a bad speed.
  const none = collectAll(b);
  a.emit('npcSpeed', { socketId: b.id, accountId: 'acc-Bob', speed: '99', roomName: 'room1', isNpc: 'false' });
  a.emit('npcSpeed', { socketId: 'npc-nobody', accountId: 'x', speed: '30', roomName: 'room1', isNpc: 'True' });
  a.emit('npcSpeed', { socketId: npc.socketId, accountId: 'x', speed: '30', roomName: 'room1', isNpc: 'false' });
  a.emit('npcSpeed', { socketId: a.id, accountId: 'x', speed: '30', roomName: 'room1', isNpc: 'True' });
  a.emit('npcSpeed', { socketId: a.id, accountId: 'x', speed: '30', roomName: 'room2', isNpc: 'false' });
  a.emit('npcSpeed', { socketId: a.id, accountId: 'x', speed: 'fast', roomName: 'room1', isNpc: 'false' });
  a.emit('npcSpeed', { socketId: a.id, accountId: 'x', speed: '30', roomName: 'room1', isNpc: 'maybe' });
  assert.deepEqual((await none).map((r) => r.event), []);
}));

test('pace-rider speeds are relayed from the room owner only, and from the next owner once it has left', () => withServer(async (srv) => {
  const [a, b] = await seated(srv, ['Ann', 'Bob']);
  const npc = await addPaceRider(a);
  const report = (speed) => ({ socketId: npc.socketId, accountId: npc.accountId, speed, roomName: 'room1', isNpc: 'True' });

  const none = collect(a, 'changeNpcSpeed');
  b.emit('npcSpeed', report('39'));
  assert.deepEqual(await none, []);
  const fromOwner = next(b, 'changeNpcSpeed');
  a.emit('npcSpeed', report('25'));
  assert.equal((await fromOwner).speed, '25');

  const left = next(b, 'playerLeaveRoom');
  a.emit('leaveTheRoom', { roomName: 'room1' });
  await left;
  const fromNewOwner = next(b, 'changeNpcSpeed');
  b.emit('npcSpeed', report('31'));
  assert.equal((await fromNewOwner).speed, '31');
}));

test('pace riders\' avatars come from the configured public address, never from the asker\'s Host header', async () => {
  for (const [opts, base] of [[{}, null], [{ publicUrl: 'https://pictures.example.test:8443/ride/' }, 'https://pictures.example.test:8443/ride']]) {
    const srv = await startTestServer(opts);
    try {
      const a = await srv.connect(NS, { extraHeaders: { host: 'attacker.example.test:1234' } });
      await join(a, 'Ann');
      const { avatar } = await addPaceRider(a);
      assert.match(avatar, new RegExp(`^${(base || srv.url).replace(/[.]/g, '\\.')}/avatars/([0-9]|[12][0-9]|3[01])\\.jpg$`));
    } finally {
      await srv.stop();
    }
  }
});

test('leaving: "leaveTheRoom" and a dropped member send "playerLeaveRoom"; the race ends with the last', () => withServer(async (srv) => {
  const [a, b, c] = await seated(srv, ['Ann', 'Bob', 'Cid']);
  await addPaceRider(a);
  await startRace(a, [a, b, c]);

  let la = next(a, 'playerLeaveRoom');
  let lb = next(b, 'playerLeaveRoom');
  c.emit('leaveTheRoom', { roomName: 'room1' });
  assert.deepEqual(await la, { socketId: c.id });
  assert.deepEqual(await lb, { socketId: c.id });

  la = next(a, 'playerLeaveRoom');
  const bId = b.id;
  b.disconnect(); // a drop
  assert.deepEqual(await la, { socketId: bId });

  a.disconnect();
  const deadline = Date.now() + 2000;
  while (!srv.logs.some((l) => l.msg === 'race ended: its last rider left') && Date.now() < deadline) await sleep(20);
  assert.ok(srv.logs.some((l) => l.msg === 'race ended: its last rider left' && l.room === 'room1'));
  const watcher = await lobby(srv);
  assert.deepEqual((await join(watcher, 'Wes')).map((p) => p.socketId), [watcher.id]);
}));

test('the lobby stays open: lone members\' "goPkScene" starts nothing; a full room or an owner with company does', () => withServer(async (srv) => {
  const squatters = [];
  for (const room of ['room1', 'room2', 'room3', 'room4']) {
    const s = await lobby(srv);
    await join(s, `Sq-${room}`, room);
    squatters.push(s);
  }
  const none = squatters.map((s) => collect(s, 'goToPk', 300));
  for (const [i, s] of squatters.entries()) s.emit('goPkScene', { roomName: `room${i + 1}` });
  assert.deepEqual((await Promise.all(none)).flat(), []);
  const c = await lobby(srv);
  assert.deepEqual(parseList(greeting(c, 'pkRoomInfo')).map((r) => r.isAllowIn), ['true', 'true', 'true', 'true']);

  // An owner with another real rider present starts; a member that is not the owner does not.
  await join(c, 'Cid', 'room1');
  const notYet = collect(c, 'goToPk');
  c.emit('goPkScene', { roomName: 'room1' });
  assert.deepEqual(await notYet, []);
  const started = next(c, 'goToPk');
  squatters[0].emit('goPkScene', { roomName: 'room1' });
  await started;

  // A waiting room filled with pace riders starts on anyone's request, as the module asks from five on.
  const owner = squatters[1];
  for (let i = 0; i < 4; i++) await addPaceRider(owner, 'room2');
  await startRace(owner, [owner], 'room2');
}));

test('a race in which no real rider reports its own speed is freed, whatever pace speeds the owner sends', () => withServer(async (srv) => {
  const [a, b] = await seated(srv, ['Ann', 'Bob']);
  const npc = await addPaceRider(a);
  await startRace(a, [a, b]);
  const freedLine = () => srv.logs.find((l) => l.msg === 'race ended: freed without speed reports' && l.room === 'room1');
  // Own speeds every 100 ms for 900 ms, three idle periods: the race goes on.
  for (let i = 0; i < 9; i++) {
    b.emit('npcSpeed', { socketId: b.id, accountId: 'acc-Bob', speed: '20', roomName: 'room1', isNpc: 'false' });
    await sleep(100);
  }
  assert.equal(freedLine(), undefined);
  // Then only the owner's pace-rider speeds, as its module sends them whether anyone rides or not: freed.
  const paced = setInterval(() => {
    a.emit('npcSpeed', { socketId: npc.socketId, accountId: npc.accountId, speed: '30', roomName: 'room1', isNpc: 'True' });
  }, 50);
  try {
    const deadline = Date.now() + 2000;
    while (!freedLine() && Date.now() < deadline) await sleep(20);
  } finally {
    clearInterval(paced);
  }
  assert.ok(freedLine());
  // The idle members are no longer in it.
  const quiet = collect(a, 'pkRoomUsersInfo');
  a.emit('roomUsers', { socketId: a.id, roomName: 'room1' });
  assert.deepEqual(await quiet, []);
}, { raceIdleMs: 300 }));

test('four idle sockets do not close the lobby: every rider is seated, stuck waiting rooms free their seats', () => withServer(async (srv) => {
  // One socket per room fills its waiting room with pace riders and never starts it.
  const squatters = [];
  for (const room of ['room1', 'room2', 'room3', 'room4']) {
    const [s] = await seated(srv, [`Sq-${room}`], room);
    for (let i = 0; i < 4; i++) await addPaceRider(s, room);
    squatters.push(s);
  }
  // Everyone else is still seated, in new instances of the same rooms, and two of them race.
  const c = await lobby(srv);
  assert.deepEqual(parseList(greeting(c, 'pkRoomInfo')).map((r) => [r.playerCount, r.isAllowIn]),
    [['0', 'true'], ['0', 'true'], ['0', 'true'], ['0', 'true']]);
  const [d, e] = await seated(srv, ['Dan', 'Eve'], 'room2');
  await startRace(d, [d, e], 'room2');
  const speeds = next(e, 'changeNpcSpeed');
  const unheard = collect(squatters[1], 'changeNpcSpeed');
  d.emit('npcSpeed', { socketId: d.id, speed: '20', roomName: 'room2', isNpc: 'false' });
  assert.equal((await speeds).socketId, d.id);
  assert.deepEqual(await unheard, []);
  // The stuck waiting rooms free their seats after the waiting time; the race goes on.
  const deadline = Date.now() + 3000;
  const freed = () => srv.logs.filter((l) => l.msg === 'waiting room freed: not started in time');
  while (freed().length < 4 && Date.now() < deadline) await sleep(20);
  assert.deepEqual(freed().map((l) => l.room).sort(), ['room1', 'room2', 'room3', 'room4']);
  const quiet = collect(squatters[0], 'pkRoomUsersInfo');
  squatters[0].emit('roomUsers', { roomName: 'room1' });
  assert.deepEqual(await quiet, []);
  const still = next(e, 'pkRoomUsersInfo');
  e.emit('roomUsers', { roomName: 'room2' });
  assert.deepEqual(parseList(await still).map((p) => p.socketId), [d.id, e.id]);
}, { waitingMs: 800 }));

test('race instances open at once are bounded: beyond, admission is refused and logged', () => withServer(async (srv) => {
  for (const name of ['Ann', 'Bob']) {
    const [s] = await seated(srv, [name]);
    for (let i = 0; i < 4; i++) await addPaceRider(s);
  }
  const c = await lobby(srv);
  const refused = next(c, 'pkCanJoin');
  c.emit('isCanjoinRoom', who('Cid'));
  assert.deepEqual(await refused, { canJoin: 'false' });
  assert.ok(srv.logs.some((l) => l.msg === 'admission refused' && l.reason === 'too many races'));
  // Other rooms, and seats in a filling instance, are still given.
  assert.deepEqual((await join(c, 'Cid', 'room2')).map((p) => p.socketId), [c.id]);
}, { maxRaces: 2 }));

test('a joiner\'s name is cleaned and cut, never a reason to refuse it', () => withServer(async (srv) => {
  const [a] = await seated(srv, ['Ann']);
  for (const [sent, shown] of [['Eve\u0000', 'Eve'], ['\t', 'Rider'], ['x'.repeat(65), 'x'.repeat(64)]]) {
    const s = await lobby(srv);
    const joined = next(a, 'playerJoinRoom');
    const can = next(s, 'pkCanJoin');
    const listed = next(s, 'currentRoomPlayerInfo');
    s.emit('isCanjoinRoom', { ...who('Eve'), nickName: sent });
    assert.equal((await can).canJoin, 'true');
    const list = parseList(await listed);
    assert.equal(list[list.length - 1].nickName, shown);
    assert.equal((await joined).nickName, shown);
    s.disconnect();
  }
}));

test('"requstStart" is never answered on the head-to-head endpoint', () => withServer(async (srv) => {
  const a = await lobby(srv);
  const quiet = collectAll(a, 300);
  a.emit('requstStart', { nickName: 'Ann' });
  a.emit('enteredTheCompetition', { accountId: 'acc-Ann' });
  assert.deepEqual((await quiet).map((r) => r.event), []);
}));

test('malformed input on every event gets no answer and changes nothing', () => withServer(async (srv) => {
  const a = await lobby(srv);
  const b = await lobby(srv);
  const seen = nextWhere(b, 'pkRoomInfo', (p) => roomState(p, 'room1').playerCount === '1');
  await join(a, 'Ann');
  await seen;
  const oversize = { roomName: 'room1', pad: 'x'.repeat(9000) };
  // Wrong shapes, for every event.
  const common = [undefined, null, 'text', 42, true, [], [{ roomName: 'room1' }], { roomName: ['room1'] },
    { roomName: { x: 1 } }, { roomName: 'room 1' }, { roomName: '' }, { roomName: 'r'.repeat(65) }, oversize];
  const full = who('Eve');
  const race = { socketId: 'x', roomName: 'room1' };
  // Well-shaped payloads with one bad member, per event.
  const specific = {
    isCanjoinRoom: [{ ...full, accountId: '' }, { ...full, avatar: 'a'.repeat(513) },
      { roomName: 'room1', nickName: 'Eve', accountId: 'b' }, (({ nickName, ...rest }) => rest)(full)],
    roomUsers: [{ ...race, socketId: 'x'.repeat(65) }, { ...race, socketId: {} }],
    obtainPKRoomPlayersInfo: [{ ...race, socketId: ['x'] }],
    imReady: [{ ...race, socketId: null }],
    PKBegin: [{ ...race, socketId: false, roomName: 5 }],
    npcSpeed: [{ socketId: 'x', speed: '30', roomName: 'room1' }, { socketId: 'x', speed: '-3', roomName: 'room1', isNpc: 'false' },
      { socketId: 'x', speed: '1e999', roomName: 'room1', isNpc: 'false' }, { socketId: 'x', speed: '30', roomName: 'room1', isNpc: 'yes' },
      { speed: '30', roomName: 'room1', isNpc: 'false' }],
    enteredTheCompetition: [{ accountId: '' }, {}],
  };
  const events = ['isCanjoinRoom', 'giveOnePerson', 'goPkScene', 'leaveTheRoom', 'roomUsers',
    'obtainPKRoomPlayersInfo', 'imReady', 'PKBegin', 'npcSpeed', 'enteredTheCompetition'];
  const quietA = collectAll(a, 400);
  const quietB = collectAll(b, 400);
  for (const ev of events) {
    for (const p of [...common, ...(specific[ev] || [])]) {
      for (const s of [a, b]) {
        if (p === undefined) s.emit(ev);
        else s.emit(ev, p);
      }
    }
    a.emit(ev, { ...full, ...race }, { roomName: 'room1' }); // two arguments
  }
  // Requests about a room the sender is not in (b joined none; a is in room1, not room2).
  b.emit('giveOnePerson', { roomName: 'room1' });
  b.emit('goPkScene', { roomName: 'room1' });
  b.emit('roomUsers', { socketId: b.id, roomName: 'room1' });
  a.emit('giveOnePerson', { roomName: 'room2' });
  a.emit('leaveTheRoom', { roomName: 'room2' });
  assert.deepEqual((await quietA).map((r) => r.event), []);
  assert.deepEqual((await quietB).map((r) => r.event), []);

  // Nothing changed: room1 still has Ann alone and admits; the server still answers.
  const c = await lobby(srv);
  const states = parseList(greeting(c, 'pkRoomInfo'));
  assert.deepEqual(states.map((r) => [r.roomName, r.playerCount, r.isAllowIn]),
    [['room1', '1', 'true'], ['room2', '0', 'true'], ['room3', '0', 'true'], ['room4', '0', 'true']]);
  const u = next(a, 'pkRoomUsersInfo');
  a.emit('roomUsers', { socketId: a.id, roomName: 'room1' });
  assert.deepEqual(parseList(await u).map((p) => p.socketId), [a.id]);
  // An unknown room name is a refusal, not a crash.
  const r = next(c, 'pkCanJoin');
  c.emit('isCanjoinRoom', { ...who('Cid'), roomName: 'room9' });
  assert.equal((await r).canJoin, 'false');
}));

test('twenty races of one lobby room run at once, each of five riders hearing only its own', () => withServer(async (srv) => {
  const riders = [];
  for (let i = 0; i < 100; i++) {
    const s = await lobby(srv);
    const list = await join(s, `R${i}`);
    // Seated in turn: every fifth rider fills an instance, the next opens a new one.
    assert.equal(list.length, (i % 5) + 1);
    riders.push(s);
  }
  const races = [...Array(20).keys()].map((r) => riders.slice(5 * r, 5 * r + 5));
  await Promise.all(races.map((members) => startRace(members[4], members)));
  // One speed in every race at once: each reaches the five of its race and nobody else.
  const heard = races.map((members) => Promise.all(members.map((s) => collect(s, 'changeNpcSpeed', 400))));
  races.forEach((members) => members[0].emit('npcSpeed', { socketId: members[0].id, speed: '20', roomName: 'room1', isNpc: 'false' }));
  for (const [r, got] of (await Promise.all(heard)).entries()) {
    for (const list of got) assert.deepEqual(list.map((p) => p.socketId), [races[r][0].id]);
  }
}));
