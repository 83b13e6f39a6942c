'use strict';
// Free-ride room membership, kept apart from the sockets. Every module asks for the same room name, so a name
// is served in shards of at most `shardSize` riders: a rider joins the first shard with room (a new one when
// all are full), and stays in it until it leaves. Each address may be in at most `maxRoomsPerAddress` shards
// of one namespace, so that a few hosts cannot hold every room; the server as a whole has no room bound.

function createShardedRooms({ shardSize, maxRoomsPerAddress }) {
  const byName = new Map(); // asked name -> Map(index -> shard)
  const byAddress = new Map(); // address -> Map(shard -> members of that address in it)

  function addressShards(address) {
    let m = byAddress.get(address);
    if (!m) {
      m = new Map();
      byAddress.set(address, m);
    }
    return m;
  }

  function pickShard(name) {
    let shards = byName.get(name);
    if (!shards) {
      shards = new Map();
      byName.set(name, shards);
    }
    let free = 0;
    for (let i = 0; ; i++) {
      const s = shards.get(i);
      if (!s) {
        free = i;
        break;
      }
      if (s.members.size < shardSize) return s;
    }
    return { name, index: free, key: `fr:${name}#${free}`, members: new Map(), created: true };
  }

  return {
    shardSize,
    /**
     * Add a member to a shard of `name`. Returns { shard, member }, or { refused } with a reason when the
     * address is in too many shards already. The member is a fresh { nickName, report, address } record.
     */
    join(name, id, address) {
      const shard = pickShard(name);
      const mine = addressShards(address);
      if (!mine.has(shard) && mine.size >= maxRoomsPerAddress) {
        if (mine.size === 0) byAddress.delete(address);
        if (byName.get(name).size === 0) byName.delete(name);
        return { refused: 'too many rooms from this address' };
      }
      if (shard.created) {
        delete shard.created;
        byName.get(name).set(shard.index, shard);
      }
      const member = { nickName: null, report: null, address };
      shard.members.set(id, member);
      mine.set(shard, (mine.get(shard) || 0) + 1);
      return { shard, member };
    },
    /** Remove a member; a shard goes with its last member. */
    leave(shard, id) {
      const member = shard.members.get(id);
      if (!member) return;
      shard.members.delete(id);
      const mine = byAddress.get(member.address);
      if (mine) {
        const n = (mine.get(shard) || 1) - 1;
        if (n > 0) mine.set(shard, n);
        else mine.delete(shard);
        if (mine.size === 0) byAddress.delete(member.address);
      }
      if (shard.members.size === 0) {
        const shards = byName.get(shard.name);
        shards.delete(shard.index);
        if (shards.size === 0) byName.delete(shard.name);
      }
    },
    /** Every shard, of every name. */
    *shards() {
      for (const shards of byName.values()) yield* shards.values();
    },
    /** The shards of one name, by index (for tests and diagnostics). */
    shardsOf(name) {
      return [...(byName.get(name) || new Map()).values()].sort((a, b) => a.index - b.index);
    },
    roomsOf(address) {
      return (byAddress.get(address) || new Map()).size;
    },
  };
}

module.exports = { createShardedRooms };
