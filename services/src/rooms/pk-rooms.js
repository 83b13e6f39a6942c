'use strict';
// Where the head-to-head rooms live: in this process (the default), or in Redis for the nodes of a cluster.
// Both stores hand out copies and take changes through mutate(), so the room rules read the same either way;
// in Redis a change is a compare-and-set on the room's version, retried when another node changed it first
// (one seat left, the owner leaving).

function newRoom(name) {
  return { name, participants: [], racing: false, begun: false, race: 0 };
}

const clone = (room) => JSON.parse(JSON.stringify(room));

/** fn(room) returns { changed, ... }; the room is stored when `changed`. Resolves (or returns) fn's answer. */
function createMemoryPkRooms(names) {
  const rooms = new Map(names.map((n) => [n, newRoom(n)]));
  const lastReport = new Map();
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
    noteReport(name, at) {
      lastReport.set(name, at);
    },
    lastReport: (name) => lastReport.get(name) || 0,
  };
}

const CAS = `
local v = redis.call('HGET', KEYS[1], 'v') or '0'
if v ~= ARGV[1] then return 0 end
redis.call('HSET', KEYS[1], 'v', tostring(tonumber(v) + 1), 'data', ARGV[2])
return 1`;

const MAX_TRIES = 50;

function createRedisPkRooms(names, { redis, prefix }) {
  const key = (name) => `${prefix}:pk:${name}`;
  const speedKey = (name) => `${prefix}:pkspeed:${name}`;
  if (!redis.ridePkCas) redis.defineCommand('ridePkCas', { numberOfKeys: 1, lua: CAS });
  const known = new Set(names);
  const parse = (name, text) => (text ? JSON.parse(text) : newRoom(name));
  // Speed reports come every second from every rider: write the room's time at most once a second per node.
  const written = new Map();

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
    noteReport(name, at) {
      if (at - (written.get(name) || 0) < 1000) return;
      written.set(name, at);
      redis.set(speedKey(name), String(at), 'PX', 24 * 3600 * 1000).catch(() => {});
    },
    async lastReport(name) {
      return Math.max(Number(await redis.get(speedKey(name))) || 0, written.get(name) || 0);
    },
  };
}

module.exports = { createMemoryPkRooms, createRedisPkRooms, newRoom };
