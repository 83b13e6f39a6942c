'use strict';
// Where the head-to-head rooms live: in this process (the default), or in Redis for the nodes of a cluster.
// Both stores hand out copies and take changes through mutate(), so the room rules read the same either way;
// in Redis a change is a compare-and-set on the room's version, retried when another node changed it first
// (one seat left, the owner leaving).
//
// Each store also keeps the race clock: when each race under way last had an accepted speed report, by race
// ("room1#3"), so that any node can find the races gone idle, whichever node started them.

function newRoom(name) {
  return { name, participants: [], racing: false, begun: false, race: 0 };
}

const clone = (room) => JSON.parse(JSON.stringify(room));

/** fn(room) returns { changed, ... }; the room is stored when `changed`. Resolves (or returns) fn's answer. */
const raceKey = (name, race) => `${name}#${race}`;
const parseRaceKey = (key) => {
  const at = key.lastIndexOf('#');
  return { name: key.slice(0, at), race: Number(key.slice(at + 1)) };
};

function createMemoryPkRooms(names) {
  const rooms = new Map(names.map((n) => [n, newRoom(n)]));
  const clock = new Map(); // race key -> time of its start or latest report
  return {
    names,
    shared: false,
    get: (name) => (rooms.has(name) ? clone(rooms.get(name)) : null),
    all: () => names.map((n) => clone(rooms.get(n))),
    mutate(name, fn) {
      if (!rooms.has(name)) return fn(null);
      const room = clone(rooms.get(name));
      const out = fn(room);
      if (out && out.changed) rooms.set(name, room);
      return out;
    },
    /** Put a race on the clock from `at`, unless it is on it already. */
    watchRace(name, race, at) {
      if (!clock.has(raceKey(name, race))) clock.set(raceKey(name, race), at);
    },
    noteReport(name, race, at) {
      const key = raceKey(name, race);
      if (clock.has(key)) clock.set(key, Math.max(at, clock.get(key)));
    },
    /** [{ name, race, at }] of the races whose latest report (or start) came before `before`. */
    idleRaces(before) {
      const out = [];
      for (const [key, at] of clock) if (at < before) out.push({ ...parseRaceKey(key), at });
      return out;
    },
    forgetRace(name, race) {
      clock.delete(raceKey(name, race));
    },
  };
}

const CAS = `
local v = redis.call('HGET', KEYS[1], 'v') or '0'
if v ~= ARGV[1] then return 0 end
redis.call('HSET', KEYS[1], 'v', tostring(tonumber(v) + 1), 'data', ARGV[2])
return 1`;

const MAX_TRIES = 50;

/** `reportEveryMs`: how often one node writes a race's report time at most (reports come every second). */
function createRedisPkRooms(names, { redis, prefix, reportEveryMs = 1000 }) {
  const key = (name) => `${prefix}:pk:${name}`;
  const clockKey = `${prefix}:pkclock`;
  if (!redis.ridePkCas) redis.defineCommand('ridePkCas', { numberOfKeys: 1, lua: CAS });
  const known = new Set(names);
  const parse = (name, text) => (text ? JSON.parse(text) : newRoom(name));
  const written = new Map(); // race key -> when this node last wrote its time

  return {
    names,
    shared: true,
    async get(name) {
      if (!known.has(name)) return null;
      return parse(name, await redis.hget(key(name), 'data'));
    },
    async all() {
      const p = redis.pipeline();
      for (const n of names) p.hget(key(n), 'data');
      const res = await p.exec();
      return names.map((n, i) => {
        if (res[i][0]) throw res[i][0];
        return parse(n, res[i][1]);
      });
    },
    async mutate(name, fn) {
      if (!known.has(name)) return fn(null);
      for (let attempt = 0; attempt < MAX_TRIES; attempt++) {
        const [v, text] = await redis.hmget(key(name), 'v', 'data');
        const room = parse(name, text);
        const out = fn(room);
        if (!out || !out.changed) return out;
        if (await redis.ridePkCas(key(name), v || '0', JSON.stringify(room))) return out;
        // Another node changed the room in between: read it again and decide again.
        await new Promise((r) => setTimeout(r, Math.random() * 5 * (attempt + 1)));
      }
      throw new Error(`${name}: gave up after ${MAX_TRIES} conflicting updates`);
    },
    async watchRace(name, race, at) {
      await redis.zadd(clockKey, 'NX', at, raceKey(name, race));
    },
    noteReport(name, race, at) {
      const k = raceKey(name, race);
      if (at - (written.get(k) || 0) < reportEveryMs) return;
      written.set(k, at);
      if (written.size > 2 * names.length + 16) {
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
    async forgetRace(name, race) {
      written.delete(raceKey(name, race));
      await redis.zrem(clockKey, raceKey(name, race));
    },
  };
}

module.exports = { createMemoryPkRooms, createRedisPkRooms, newRoom };
