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
    close() {},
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
 * `reportFlushMs`: how long a position report may wait to be written with the others of its moment (every rider
 * reports every second or so; one round trip for all of them spares Redis and the node a command each).
 */
function createRedisFreeRooms({ shardSize, maxRoomsPerAddress, redis, prefix, nsp, reportFlushMs = 100, log = () => {} }) {
  if (!redis.rideFrJoin) redis.defineCommand('rideFrJoin', { numberOfKeys: 0, lua: JOIN });
  const base = (name) => `${prefix}:fr:${nsp}:${name}#`;
  const membersKey = (shard) => `${base(shard.name)}${shard.index}`;
  const reportsKey = (shard) => `${membersKey(shard)}:r`;
  const nicksKey = (shard) => `${membersKey(shard)}:n`;
  const seqKey = `${prefix}:fr:seq`;
  // This node's members per shard, and the shards of each address (the address bound holds per node).
  const local = new Map(); // shard key -> { shard, count }
  const byAddress = new Map(); // address -> Map(shard key -> members)
  const pending = new Map(); // reports key -> Map(id -> report JSON) not yet written
  const stored = new Map(); // reports key -> ids of this node's riders with a report in Redis
  let flushTimer = null;
  let flushFailing = false;

  function flushReports() {
    clearTimeout(flushTimer);
    flushTimer = null;
    if (!pending.size) return Promise.resolve();
    const p = redis.pipeline();
    for (const [key, reports] of pending) p.hset(key, Object.fromEntries(reports));
    pending.clear();
    // While Redis is away this fails every time: say so once, and once when it works again.
    const outcome = (err) => {
      if (err && !flushFailing) log(`${nsp}: writing position reports failed: ${err.message}`);
      else if (!err && flushFailing) log(`${nsp}: writing position reports works again`);
      flushFailing = !!err;
    };
    return p.exec().then((res) => outcome((res.find(([err]) => err) || [null])[0]), outcome);
  }
  const pendingOf = (shard) => pending.get(reportsKey(shard));

  function count(shard, address, delta) {
    const l = local.get(shard.key) || { shard, count: 0 };
    l.count += delta;
    if (l.count > 0) local.set(shard.key, l);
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
      count(shard, address, +1);
      return { shard };
    },
    /** Count a member that another node took in (a recovered connection) as this node's own. */
    adopt(shard, address) {
      count(shard, address, +1);
    },
    async leave(shard, id, address) {
      if (address !== undefined) count(shard, address, -1);
      // Never written after it left: its report would stay behind in the shard's hash.
      if (pendingOf(shard)) pendingOf(shard).delete(id);
      const ids = stored.get(reportsKey(shard));
      if (ids && ids.delete(id) && !ids.size) stored.delete(reportsKey(shard));
      await redis.pipeline().zrem(membersKey(shard), id).hdel(reportsKey(shard), id).hdel(nicksKey(shard), id).exec();
    },
    report(shard, id, report) {
      const key = reportsKey(shard);
      // A rider's first report goes at once, so that it is in every list even if this node dies before the next
      // write; later ones wait for the others of their moment (a lost one is overtaken by the rider's next).
      if (!stored.has(key)) stored.set(key, new Set());
      if (!stored.get(key).has(id)) {
        stored.get(key).add(id);
        return redis.hset(key, id, JSON.stringify(report));
      }
      if (!pending.has(key)) pending.set(key, new Map());
      pending.get(key).set(id, JSON.stringify(report));
      if (!flushTimer) flushTimer = setTimeout(flushReports, reportFlushMs);
    },
    async setNick(shard, id, nickName) {
      await redis.hset(nicksKey(shard), id, nickName);
    },
    async nick(shard, id) {
      const [n, r] = await redis.pipeline().hget(nicksKey(shard), id).hget(reportsKey(shard), id).exec();
      if (n[1]) return n[1];
      const report = (pendingOf(shard) && pendingOf(shard).get(id)) || r[1];
      return report ? JSON.parse(report).nickName : null;
    },
    /** [shard key, reports in join order] of the shards this node has members in (of those whose key `wanted`). */
    async lists(wanted = () => true) {
      const shards = [...local.values()].map((l) => l.shard).filter((s) => wanted(s.key));
      if (!shards.length) return [];
      const p = redis.pipeline();
      for (const s of shards) p.zrange(membersKey(s), 0, -1).hgetall(reportsKey(s));
      const res = await p.exec();
      const out = [];
      shards.forEach((s, i) => {
        const [e1, ids] = res[2 * i];
        const [e2, stored] = res[2 * i + 1];
        if (e1 || e2) return;
        // This node's own riders' latest reports, even those not written yet.
        const reports = pendingOf(s) ? { ...stored, ...Object.fromEntries(pendingOf(s)) } : stored;
        const list = [];
        for (const id of ids) if (reports[id]) list.push(JSON.parse(reports[id]));
        if (list.length) out.push([s.key, list]);
      });
      return out;
    },
    /** Write what waits now (the node stops). */
    close: flushReports,
  };
  return api;
}

module.exports = { createMemoryFreeRooms, createRedisFreeRooms, shardKey };
