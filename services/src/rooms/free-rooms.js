'use strict';
// Where the free-ride shards live: in this process (the default, the shard bookkeeping of shards.js), or in
// Redis for the nodes of a cluster, so that riders of one shard may sit on different nodes. In Redis, a join
// takes the first shard with room in one script (two nodes never overfill a shard), each rider's latest report
// and name sit in hashes of its shard, and each node sends the position list to its own members of the shards
// it serves.
const { createShardedRooms } = require('../shards');

const shardKey = (name, index) => `fr:${name}#${index}`;

function createMemoryFreeRooms({ shardSize, maxRoomsPerAddress }) {
  const rooms = createShardedRooms({ shardSize, maxRoomsPerAddress });
  const member = (shard, id) => shard.members.get(id);
  return {
    shared: false,
    sharded: rooms,
    join(name, id, address) {
      const joined = rooms.join(name, id, address);
      return joined.refused ? joined : { shard: joined.shard };
    },
    leave: (shard, id) => rooms.leave(shard, id),
    report(shard, id, report) {
      const m = member(shard, id);
      if (m) {
        m.report = report;
        m.nickName = report.nickName;
      }
    },
    setNick(shard, id, nickName) {
      const m = member(shard, id);
      if (m) m.nickName = nickName;
    },
    nick: (shard, id) => (member(shard, id) || {}).nickName || null,
    adopt() {},
    release() {},
    /** [shard key, reports in join order] of every shard with a report (of those whose key `wanted`). */
    lists(wanted = () => true) {
      const out = [];
      for (const shard of rooms.shards()) {
        if (!wanted(shard.key)) continue;
        const list = [];
        for (const m of shard.members.values()) if (m.report) list.push(m.report);
        if (list.length) out.push([shard.key, list]);
      }
      return out;
    },
  };
}

// Members written back after the store lost them, each in its shard as before (even past its size: they were
// in it together), after the members still there.
const RESTORE = `
for i = 1, #KEYS do
  if not redis.call('ZSCORE', KEYS[i], ARGV[i]) then
    redis.call('ZADD', KEYS[i], redis.call('INCR', ARGV[#KEYS + 1]), ARGV[i])
  end
end
return #KEYS`;

const JOIN = `
local size = tonumber(ARGV[2])
for i = 0, 100000 do
  local k = ARGV[1] .. i
  if redis.call('ZCARD', k) < size then
    redis.call('ZADD', k, redis.call('INCR', ARGV[4]), ARGV[3])
    return i
  end
end
return -1`;

/**
 * `lost()` is called when a shard's member set in Redis has gone on lacking a member this node holds: the store
 * lost what this node wrote there.
 */
function createRedisFreeRooms({ shardSize, maxRoomsPerAddress, redis, prefix, nsp, lost = () => {} }) {
  if (!redis.rideFrJoin) redis.defineCommand('rideFrJoin', { numberOfKeys: 0, lua: JOIN });
  if (!redis.rideFrRestore) redis.defineCommand('rideFrRestore', { lua: RESTORE });
  const base = (name) => `${prefix}:fr:${nsp}:${name}#`;
  const membersKey = (shard) => `${base(shard.name)}${shard.index}`;
  const reportsKey = (shard) => `${membersKey(shard)}:r`;
  const nicksKey = (shard) => `${membersKey(shard)}:n`;
  const seqKey = `${prefix}:fr:seq`;
  // This node's members per shard, and the shards of each address (the address bound holds per node).
  const local = new Map(); // shard key -> { shard, ids: this node's members, missing: ids the last list lacked }
  const byAddress = new Map(); // address -> Map(shard key -> members)

  function count(shard, address, id, delta) {
    const l = local.get(shard.key) || { shard, ids: new Set(), missing: new Set() };
    if (delta > 0) l.ids.add(id);
    else l.ids.delete(id);
    if (l.ids.size > 0) local.set(shard.key, l);
    else local.delete(shard.key);
    const mine = byAddress.get(address) || new Map();
    const n = (mine.get(shard.key) || 0) + delta;
    if (n > 0) mine.set(shard.key, n);
    else mine.delete(shard.key);
    if (mine.size) byAddress.set(address, mine);
    else byAddress.delete(address);
  }

  const api = {
    shared: true,
    async join(name, id, address) {
      const index = await redis.rideFrJoin(base(name), String(shardSize), id, seqKey);
      if (index < 0) return { refused: 'no shard with room' };
      const shard = { name, index, key: shardKey(name, index) };
      const mine = byAddress.get(address);
      if (mine && !mine.has(shard.key) && mine.size >= maxRoomsPerAddress) {
        await redis.zrem(membersKey(shard), id);
        return { refused: 'too many rooms from this address' };
      }
      count(shard, address, id, +1);
      return { shard };
    },
    /** Count a member that another node took in (a recovered connection) as this node's own. */
    adopt(shard, address, id) {
      count(shard, address, id, +1);
    },
    /** This node no longer counts a member it held (another node took it over): the store stays as it is. */
    release(shard, address, id) {
      count(shard, address, id, -1);
    },
    async leave(shard, id, address) {
      if (address !== undefined) count(shard, address, id, -1);
      await redis.pipeline().zrem(membersKey(shard), id).hdel(reportsKey(shard), id).hdel(nicksKey(shard), id).exec();
    },
    async report(shard, id, report) {
      await redis.hset(reportsKey(shard), id, JSON.stringify(report));
    },
    async setNick(shard, id, nickName) {
      await redis.hset(nicksKey(shard), id, nickName);
    },
    async nick(shard, id) {
      const [n, r] = await redis.pipeline().hget(nicksKey(shard), id).hget(reportsKey(shard), id).exec();
      if (n[1]) return n[1];
      return r[1] ? JSON.parse(r[1]).nickName : null;
    },
    /**
     * Write back this node's members after the store lost them: [{ shard, id, report, nick }]. Resolves to how
     * many were written.
     */
    async restore(members) {
      for (let i = 0; i < members.length; i += 500) {
        const chunk = members.slice(i, i + 500);
        const keys = chunk.map((m) => membersKey(m.shard));
        await redis.rideFrRestore(keys.length, ...keys, ...chunk.map((m) => m.id), seqKey);
        const p = redis.pipeline();
        for (const m of chunk) {
          if (m.report) p.hset(reportsKey(m.shard), m.id, JSON.stringify(m.report));
          if (m.nick) p.hset(nicksKey(m.shard), m.id, m.nick);
        }
        await p.exec();
      }
      return members.length;
    },
    /** [shard key, reports in join order] of the shards this node has members in (of those whose key `wanted`). */
    async lists(wanted = () => true) {
      const mine = [...local.values()].filter((l) => wanted(l.shard.key));
      if (!mine.length) return [];
      // Who this node holds as the lists are asked for: each of them is in its set by then.
      const held = mine.map((l) => [...l.ids]);
      const p = redis.pipeline();
      for (const { shard } of mine) p.zrange(membersKey(shard), 0, -1).hgetall(reportsKey(shard));
      const res = await p.exec();
      const out = [];
      let lacking = false;
      mine.forEach((l, i) => {
        const [e1, ids] = res[2 * i];
        const [e2, reports] = res[2 * i + 1];
        if (e1 || e2) return;
        // A member missing from two lists in a row did not just leave: the store lost it.
        const inSet = new Set(ids);
        const missing = new Set(held[i].filter((id) => !inSet.has(id) && l.ids.has(id)));
        for (const id of missing) if (l.missing.has(id)) lacking = true;
        l.missing = missing;
        const list = [];
        for (const id of ids) if (reports[id]) list.push(JSON.parse(reports[id]));
        if (list.length) out.push([l.shard.key, list]);
      });
      if (lacking) lost();
      return out;
    },
  };
  return api;
}

module.exports = { createMemoryFreeRooms, createRedisFreeRooms, shardKey };
