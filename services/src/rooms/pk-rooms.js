'use strict';
// Where the head-to-head rooms live: in this process, or in Redis for the nodes of a cluster.
//
// A lobby room ("room1") is a name for a queue of race instances ("room1~7"): riders who tap the name are seated
// in its filling instance, and once that one is full or racing the next rider opens a new one. So a few idle or
// racing rooms never close a name to everyone. Each instance is decided on as it stands: `mutate(id, fn)` runs fn
// on the instance (null when there is none, or it was closed) and stores it when fn answers `changed`; in Redis
// only if nobody changed it meanwhile (compare and set on a version), else fn runs again on what is there now.
// So two nodes never both give away the last seat of an instance or both become its owner.
//
// Each store also keeps two clocks, so that any node can find what has gone idle, whichever node started it:
// the race clock (an instance's race: its start or latest speed report of a real rider) and the waiting clock
// (when an instance's waiting room opened).

const SEP = '~';

function newRoom(id) {
  return { id, name: nameOf(id), participants: [], racing: false, begun: false, race: 0 };
}

/** The lobby name of an instance id ("room1" of "room1~7"). */
function nameOf(id) {
  const at = id.lastIndexOf(SEP);
  return at < 0 ? id : id.slice(0, at);
}

const clone = (room) => JSON.parse(JSON.stringify(room));
const raceKey = (id, race) => `${id}#${race}`;
const parseRaceKey = (key) => {
  const at = key.lastIndexOf('#');
  return { id: key.slice(0, at), race: Number(key.slice(at + 1)) };
};
const MAX_ADMIT_TRIES = 20;

/**
 * Seat with `fn` in the filling instance of `name`, opening a new instance while the filling one refuses
 * (fn answers { changed: false, reason }) because it is full, racing or gone. Resolves to { id, ...fn's answer },
 * or { changed: false, reason: 'too many races' } when `maxInstances` are open already.
 */
async function admitWith(store, name, fn) {
  for (let attempt = 0; attempt < MAX_ADMIT_TRIES; attempt++) {
    const id = await store.filling(name);
    const out = await store.mutate(id, fn);
    if (out.changed || !out.moveOn) return { id, ...out };
    if (!(await store.open(name, id))) return { id, changed: false, reason: 'too many races' };
  }
  throw new Error(`${name}: gave up seating after ${MAX_ADMIT_TRIES} tries`);
}

function createMemoryPkRooms(names, { maxInstances = 10000 } = {}) {
  const known = new Set(names);
  const rooms = new Map(); // instance id -> room
  const fill = new Map(); // name -> instance id
  const clock = new Map(); // race key -> time of its start or latest report
  const waiting = new Map(); // instance id -> time its waiting room opened
  let seq = 0;
  const create = (name) => {
    const id = `${name}${SEP}${++seq}`;
    rooms.set(id, newRoom(id));
    return id;
  };
  const store = {
    names,
    shared: false,
    get: (id) => (rooms.has(id) ? clone(rooms.get(id)) : null),
    filling(name) {
      if (!fill.has(name)) fill.set(name, create(name));
      return fill.get(name);
    },
    /** Open a new filling instance of `name` after `was`; false when too many are open. */
    open(name, was) {
      if (fill.get(name) !== was) return true;
      if (rooms.size >= maxInstances) return false;
      fill.set(name, create(name));
      return true;
    },
    admit: (name, fn) => (known.has(name) ? admitWith(store, name, fn) : { changed: false, reason: 'no such room' }),
    mutate(id, fn) {
      if (!rooms.has(id)) return fn(null);
      const room = clone(rooms.get(id));
      const out = fn(room);
      if (out && out.changed) {
        if (out.close) {
          rooms.delete(id);
          waiting.delete(id);
        } else {
          rooms.set(id, room);
        }
      }
      return out;
    },
    /** The filling instance of each name, in the order of `names` (null where it is gone). */
    lobby: () => names.map((name) => ({ name, room: fill.has(name) ? store.get(fill.get(name)) : null })),
    /** Every open instance. */
    live: () => [...rooms.values()].map(clone),
    /** Put a race on the clock from `at`, unless it is on it already. */
    watchRace(id, race, at) {
      if (!clock.has(raceKey(id, race))) clock.set(raceKey(id, race), at);
    },
    noteReport(id, race, at) {
      const key = raceKey(id, race);
      if (clock.has(key)) clock.set(key, Math.max(at, clock.get(key)));
    },
    /** [{ id, race, at }] of the races whose latest report (or start) came before `before`. */
    idleRaces(before) {
      const out = [];
      for (const [key, at] of clock) if (at < before) out.push({ ...parseRaceKey(key), at });
      return out;
    },
    forgetRace(id, race) {
      clock.delete(raceKey(id, race));
    },
    watchWaiting(id, at) {
      if (!waiting.has(id)) waiting.set(id, at);
    },
    /** [{ id, at }] of the waiting rooms opened before `before`. */
    idleWaiting(before) {
      return [...waiting].filter(([, at]) => at < before).map(([id, at]) => ({ id, at }));
    },
    forgetWaiting(id) {
      waiting.delete(id);
    },
  };
  return store;
}

const CAS = `
local v = redis.call('HGET', KEYS[1], 'v') or '0'
if v ~= ARGV[1] then return 0 end
redis.call('HSET', KEYS[1], 'v', tostring(tonumber(v) + 1), 'data', ARGV[2])
if ARGV[3] == '1' then
  redis.call('PEXPIRE', KEYS[1], ARGV[4])
  redis.call('SREM', KEYS[2], ARGV[5])
  redis.call('ZREM', KEYS[3], ARGV[5])
else
  redis.call('SADD', KEYS[2], ARGV[5])
end
return 1`;

// Instance numbers of one life of the store start from the time in microseconds, so that an instance written back
// from an earlier life is never given out again.
const NEW_ID = `
if redis.call('EXISTS', KEYS[1]) == 0 then redis.call('SET', KEYS[1], ARGV[1]) end
return redis.call('INCR', KEYS[1])`;

// The instance counter never goes back below an instance written back after the store lost its state.
const AT_LEAST = `
local cur = tonumber(redis.call('GET', KEYS[1]) or '0')
if cur < tonumber(ARGV[1]) then redis.call('SET', KEYS[1], ARGV[1]) end
return 1`;

// Move the filling pointer of a name on from the instance that refused, unless another node did already.
const OPEN = `
local cur = redis.call('GET', KEYS[1])
if cur and cur ~= ARGV[1] then return 1 end
if redis.call('SCARD', KEYS[2]) >= tonumber(ARGV[3]) then return 0 end
redis.call('SET', KEYS[1], ARGV[2])
return 1`;

const MAX_TRIES = 50;
// A closed instance stays readable (as closed) for a while, so that events already on their way find it gone
// (its members were told to forget it at once). Not longer: riders may open and close many.
const CLOSED_TTL_MS = 60 * 1000;

/** `reportEveryMs`: how often one node writes a race's report time at most (reports come every second). */
function createRedisPkRooms(names, { redis, prefix, reportEveryMs = 1000, maxInstances = 10000 }) {
  const key = (id) => `${prefix}:pk:${id}`;
  const fillKey = (name) => `${prefix}:pkfill:${name}`;
  const liveKey = `${prefix}:pklive`;
  const seqKey = `${prefix}:pkseq`;
  const clockKey = `${prefix}:pkclock`;
  const waitKey = `${prefix}:pkwait`;
  if (!redis.ridePkCas) redis.defineCommand('ridePkCas', { numberOfKeys: 3, lua: CAS });
  if (!redis.ridePkOpen) redis.defineCommand('ridePkOpen', { numberOfKeys: 2, lua: OPEN });
  if (!redis.ridePkNewId) redis.defineCommand('ridePkNewId', { numberOfKeys: 1, lua: NEW_ID });
  if (!redis.ridePkAtLeast) redis.defineCommand('ridePkAtLeast', { numberOfKeys: 1, lua: AT_LEAST });
  const known = new Set(names);
  const validId = (id) => typeof id === 'string' && known.has(nameOf(id));
  const parse = (id, text) => {
    if (!text) return newRoom(id);
    const room = JSON.parse(text);
    return room.closed ? null : room;
  };
  const written = new Map(); // race key -> when this node last wrote its time
  const newId = async (name) => `${name}${SEP}${await redis.ridePkNewId(seqKey, String(Date.now() * 1000))}`;

  const store = {
    names,
    shared: true,
    /** The instance; null when closed; one marked `absent` when the store has no trace of it (it lost it). */
    async get(id) {
      if (!validId(id)) return null;
      const text = await redis.hget(key(id), 'data');
      return text ? parse(id, text) : { ...newRoom(id), absent: true };
    },
    async filling(name) {
      const id = await redis.get(fillKey(name));
      if (id) return id;
      await redis.set(fillKey(name), await newId(name), 'NX');
      return redis.get(fillKey(name));
    },
    async open(name, was) {
      return (await redis.ridePkOpen(fillKey(name), liveKey, was, await newId(name), String(maxInstances))) === 1;
    },
    admit: (name, fn) => (known.has(name) ? admitWith(store, name, fn) : { changed: false, reason: 'no such room' }),
    async mutate(id, fn) {
      if (!validId(id)) return fn(null);
      for (let attempt = 0; attempt < MAX_TRIES; attempt++) {
        const [v, text] = await redis.hmget(key(id), 'v', 'data');
        const room = parse(id, text);
        const out = fn(room);
        if (!out || !out.changed) return out;
        const data = JSON.stringify(out.close ? { ...newRoom(id), closed: true } : room);
        const close = out.close ? '1' : '0';
        const stored = await redis.ridePkCas(key(id), liveKey, waitKey, v || '0', data, close, String(CLOSED_TTL_MS), id);
        if (stored) return out;
        // Another node changed the instance in between: read it again and decide again.
        await new Promise((r) => setTimeout(r, Math.random() * 5 * (attempt + 1)));
      }
      throw new Error(`${id}: gave up after ${MAX_TRIES} conflicting updates`);
    },
    /**
     * Write back an instance after the store lost its state, from what one node saw of it: `seen` (the instance
     * as that node last read it) and `mine` (the socket ids of its real participants that this node holds; the
     * others are written back by their own nodes). Participants keep their order (their seat numbers), so the
     * owner stays the owner. Resolves to the instance as stored, or null when it was closed meanwhile.
     */
    async restore(id, seen, mine) {
      if (!validId(id)) return null;
      const held = new Set(mine);
      const out = await store.mutate(id, (room) => {
        if (!room) return { changed: false };
        const have = new Set(room.participants.map((p) => p.socketId));
        const back = seen.participants.filter((p) => (p.isNpc || held.has(p.socketId)) && !have.has(p.socketId));
        room.participants = [...room.participants, ...back].sort((a, b) => (a.seat || 0) - (b.seat || 0));
        room.seats = Math.max(room.seats || 0, seen.seats || 0);
        room.race = Math.max(room.race || 0, seen.race || 0);
        room.racing = room.racing || seen.racing;
        room.begun = room.begun || seen.begun;
        return { changed: true, room };
      });
      if (!out.changed) return null;
      const { room } = out;
      await redis.ridePkAtLeast(seqKey, id.slice(id.lastIndexOf(SEP) + 1));
      if (!room.racing && room.participants.length < 5) await redis.set(fillKey(room.name), id, 'NX');
      return room;
    },
    async lobby() {
      const ids = await redis.mget(names.map(fillKey));
      const p = redis.pipeline();
      for (const id of ids) p.hget(key(id || 'none'), 'data');
      const res = await p.exec();
      return names.map((name, i) => {
        if (res[i][0]) throw res[i][0];
        return { name, room: ids[i] ? parse(ids[i], res[i][1]) : null };
      });
    },
    async live() {
      const ids = (await redis.smembers(liveKey)).filter(validId);
      if (!ids.length) return [];
      const p = redis.pipeline();
      for (const id of ids) p.hget(key(id), 'data');
      const res = await p.exec();
      return ids.map((id, i) => (res[i][0] || !res[i][1] ? null : parse(id, res[i][1]))).filter(Boolean);
    },
    async watchRace(id, race, at) {
      await redis.zadd(clockKey, 'NX', at, raceKey(id, race));
    },
    noteReport(id, race, at) {
      const k = raceKey(id, race);
      if (at - (written.get(k) || 0) < reportEveryMs) return;
      written.set(k, at);
      if (written.size > 4096) {
        for (const [w, t] of written) if (at - t > 2 * reportEveryMs) written.delete(w);
      }
      // Only a race still on the clock, and never back in time (another node may have written later).
      redis.zadd(clockKey, 'XX', 'GT', at, k).catch(() => {});
    },
    async idleRaces(before) {
      const flat = await redis.zrangebyscore(clockKey, '-inf', `(${before}`, 'WITHSCORES');
      const out = [];
      for (let i = 0; i < flat.length; i += 2) out.push({ ...parseRaceKey(flat[i]), at: Number(flat[i + 1]) });
      return out;
    },
    async forgetRace(id, race) {
      written.delete(raceKey(id, race));
      await redis.zrem(clockKey, raceKey(id, race));
    },
    async watchWaiting(id, at) {
      await redis.zadd(waitKey, 'NX', at, id);
    },
    async idleWaiting(before) {
      const flat = await redis.zrangebyscore(waitKey, '-inf', `(${before}`, 'WITHSCORES');
      const out = [];
      for (let i = 0; i < flat.length; i += 2) out.push({ id: flat[i], at: Number(flat[i + 1]) });
      return out;
    },
    async forgetWaiting(id) {
      await redis.zrem(waitKey, id);
    },
  };
  return store;
}

module.exports = { createMemoryPkRooms, createRedisPkRooms, newRoom, nameOf };
