'use strict';
// The nodes of a cluster and the riders each one holds, in Redis. Every node beats a heartbeat; a node that
// stops beating (killed, cut off) is taken over after a grace time: the riders it held that have not come back
// through another node are let go as if they had dropped, with the notices that go with it. A rider that comes
// back within the grace time keeps its connection id and its places (see the adapter below).
//
// Redis may lose everything (restarted, flushed): each node keeps a mark there that nothing else writes, and a beat
// that finds it gone puts back what this node knows, its connections' records here and, through the handlers of
// each namespace, their shards and seats. A node whose lease ran out while it was stopped (frozen) and that the
// others took over finds itself gone from the set of nodes: its riders were let go, so it lets its connections go
// too, and they reconnect elsewhere instead of staying invisible.
const crypto = require('node:crypto');
const { RedisAdapter } = require('@socket.io/redis-adapter');

const HEARTBEAT_MS = 1000;
const DEFAULT_GRACE_MS = 10000;
const SESSION_TTL_S = 3600;

function createNodeRegistry({ redis, prefix, nodeName, log, graceMs = DEFAULT_GRACE_MS }) {
  const incarnation = `${nodeName}.${crypto.randomBytes(4).toString('hex')}`;
  const nodesKey = `${prefix}:nodes`;
  const aliveKey = (inc) => `${prefix}:node:${inc}:alive`;
  const socksKey = (inc) => `${prefix}:node:${inc}:socks`;
  // How many riders of a node came back through others: they leave its set as they do, so it cannot tell.
  const backKey = (inc) => `${prefix}:node:${inc}:back`;
  const sockKey = (sid) => `${prefix}:sock:${sid}`;
  const sessKey = (pid) => `${prefix}:sess:${pid}`;
  const markKey = (inc) => `${prefix}:node:${inc}:mark`;
  const dropHandlers = new Map(); // namespace -> async (sid, record)
  const restoreHandlers = []; // async () => count, after the store lost its state
  const takenOverHandlers = []; // () => void, when the others took this node over
  // What this node wrote about its connections, to write again when the store lost it: sid -> record.
  const mirror = new Map();
  let started = false;
  let restoring = null;
  let beating = null; // the beat under way, which waits for the write-back it may start
  const deadSince = new Map();
  const inflight = new Set();
  let timer = null;
  let lastError = null;

  const track = (promise) => {
    inflight.add(promise);
    promise.finally(() => inflight.delete(promise)).catch(() => {});
    return promise;
  };

  async function beat() {
    const res = await redis.multi()
      .set(markKey(incarnation), '1', 'NX')
      .sismember(nodesKey, incarnation)
      .set(aliveKey(incarnation), '1', 'PX', 3 * HEARTBEAT_MS)
      .sadd(nodesKey, incarnation)
      .exec();
    const [[, markWasGone], [, wasMember]] = res;
    if (!started) return;
    if (markWasGone === 'OK') {
      await restoreOnce('the mark of this node was gone');
    } else if (!wasMember) {
      // Taken over while this node did not beat: its riders are gone from the rooms.
      log.warn('this node was taken over by the others while it did not beat: letting its connections go');
      for (const fn of takenOverHandlers) fn();
    }
  }

  let lastRestore = 0;
  function restoreOnce(why) {
    if (!restoring) {
      lastRestore = Date.now();
      restoring = restore(why).finally(() => { restoring = null; });
    }
    return restoring;
  }

  /** Write again what the store lost: every connection's record, then each namespace's rooms. */
  async function restore(why) {
    const since = Date.now();
    const p = redis.pipeline();
    for (const [sid, rec] of mirror) {
      p.hset(sockKey(sid), { node: incarnation, nsp: rec.nsp, ...rec.fields }).sadd(socksKey(incarnation), sid);
      if (rec.pid) p.set(sessKey(rec.pid), sid, 'EX', SESSION_TTL_S);
    }
    await p.exec();
    const counts = [];
    for (const fn of restoreHandlers) {
      try {
        counts.push(await fn());
      } catch (err) {
        log.error({ err }, 'restoring rooms failed');
      }
    }
    log.warn({ why, connections: mirror.size, rooms: counts, ms: Date.now() - since },
      'the shared store had lost its state: this node wrote back its connections and their rooms');
  }

  async function takeOver(dead) {
    const sids = await redis.smembers(socksKey(dead));
    let letGo = 0;
    for (const sid of sids) {
      const rec = await redis.hgetall(sockKey(sid));
      if (rec.node !== dead) continue; // came back through another node
      const drop = dropHandlers.get(rec.nsp);
      if (drop) {
        try {
          await drop(sid, rec);
        } catch (err) {
          log.error({ err, sid, stoppedNode: dead }, 'letting a rider go failed');
        }
      }
      await redis.del(sockKey(sid));
      letGo += 1;
    }
    const [[, back]] = await redis.multi().get(backKey(dead)).del(backKey(dead), socksKey(dead)).exec();
    const cameBack = Number(back) || 0;
    log.info({ stoppedNode: dead, letGo: letGo, cameBack },
      `node ${dead} stopped beating: let go ${letGo} of its riders, ${cameBack} came back elsewhere`);
  }

  async function sweep() {
    const others = (await redis.smembers(nodesKey)).filter((n) => n !== incarnation);
    if (!others.length) return;
    const p = redis.pipeline();
    others.forEach((n) => p.exists(aliveKey(n)));
    const res = await p.exec();
    for (let i = 0; i < others.length; i++) {
      const n = others[i];
      if (res[i][1]) {
        deadSince.delete(n);
        continue;
      }
      if (!deadSince.has(n)) deadSince.set(n, Date.now());
      if (Date.now() - deadSince.get(n) < graceMs) continue;
      deadSince.delete(n);
      // One node takes over: the one whose removal took effect.
      if ((await redis.srem(nodesKey, n)) === 1) await takeOver(n);
    }
  }

  function tick() {
    const b = beat();
    beating = b;
    b.finally(() => { if (beating === b) beating = null; }).catch(() => {});
    track(b.then(sweep)).then(() => {
      if (lastError) log.info('cluster heartbeat works again');
      lastError = null;
    }, (err) => {
      if (err.message !== lastError) log.error({ err }, 'cluster heartbeat failed');
      lastError = err.message;
    });
  }

  return {
    incarnation,
    prefix,
    graceMs,
    async start() {
      await beat();
      started = true;
      timer = setInterval(tick, HEARTBEAT_MS);
      timer.unref();
    },
    onDrop(nsp, fn) {
      dropHandlers.set(nsp, fn);
    },
    /** `fn()` writes a namespace's rooms again after the store lost them; resolves to what it wrote. */
    onRestore(fn) {
      restoreHandlers.push(fn);
    },
    /**
     * A sign that the store lost what this node wrote (a shard without its riders): write it back, unless that
     * was done in the last few seconds.
     */
    restoreSoon(why) {
      if (Date.now() - lastRestore < 5000) return;
      track(restoreOnce(why)).catch((err) => log.error({ err }, 'writing back to the store failed'));
    },
    /**
     * Whether the store holds what this node wrote as far as it can tell: its mark is there and no write-back is
     * under way. False while the store has lost its state and this node has not written its part back yet: a
     * room another node wrote back first lacks this node's riders until then, and they must not take that as
     * having been let go.
     */
    async settled() {
      // A beat sent before the question may set the mark again: its write-back must be over first.
      const pending = beating;
      if ((await redis.exists(markKey(incarnation))) !== 1) return false;
      if (pending) await pending.catch(() => {});
      return !restoring;
    },
    /** `fn()` lets this node's connections go: the others took it over. */
    onTakenOver(fn) {
      takenOverHandlers.push(fn);
    },
    /** A new connection of this node; its session id lets it come back elsewhere. */
    register(socket) {
      mirror.set(socket.id, { nsp: socket.nsp.name, pid: socket.pid, fields: {} });
      const p = redis.pipeline()
        .hset(sockKey(socket.id), 'node', incarnation, 'nsp', socket.nsp.name)
        .sadd(socksKey(incarnation), socket.id);
      if (socket.pid) p.set(sessKey(socket.pid), socket.id, 'EX', SESSION_TTL_S);
      return track(p.exec());
    },
    /** Where the connection's rider sits: field "pk" (room name) or "fr" (shard as JSON); null clears it. */
    note(sid, field, value) {
      const rec = mirror.get(sid);
      if (rec && value === null) delete rec.fields[field];
      else if (rec) rec.fields[field] = value;
      return track(value === null ? redis.hdel(sockKey(sid), field) : redis.hset(sockKey(sid), field, value));
    },
    /** Whether this node still holds connection `sid` (no other node took its rider over). */
    async holds(sid) {
      return (await redis.hget(sockKey(sid), 'node')) === incarnation;
    },
    /** Whether the node that holds connection `sid` beats (false when none does). */
    async holderBeats(sid) {
      const node = await redis.hget(sockKey(sid), 'node');
      return !!node && (await redis.exists(aliveKey(node))) === 1;
    },
    /** Drop this node's own memory of connection `sid`, leaving the store as it is (another node has it now). */
    forget(sid) {
      mirror.delete(sid);
    },
    unregister(sid) {
      mirror.delete(sid);
      return track(redis.pipeline().del(sockKey(sid)).srem(socksKey(incarnation), sid).exec());
    },
    /**
     * The record of the connection that session `pid` had in namespace `nsp`, moved to this node; null when
     * there is none or it is still held (by a node that has not noticed its loss yet, or already let go).
     */
    async claim(pid, nsp) {
      const sid = await redis.get(sessKey(pid));
      if (!sid) return null;
      const rec = await redis.hgetall(sockKey(sid));
      if (!rec.node || rec.nsp !== nsp) return null;
      await redis.pipeline()
        .hset(sockKey(sid), 'node', incarnation)
        .srem(socksKey(rec.node), sid)
        .incr(backKey(rec.node))
        .expire(backKey(rec.node), SESSION_TTL_S)
        .sadd(socksKey(incarnation), sid)
        .exec();
      const { node, nsp: ns, ...fields } = rec;
      mirror.set(sid, { nsp: ns, pid, fields });
      return { sid, ...rec };
    },
    /** Wait (at most `ms`) for the bookkeeping still under way, then stop beating. */
    async close(ms = 3000) {
      clearInterval(timer);
      await Promise.race([Promise.allSettled([...inflight]), new Promise((r) => setTimeout(r, ms))]);
      // Stopping on purpose: the others take over at once after the grace time, without waiting for the beat to fade.
      await redis.del(aliveKey(incarnation)).catch(() => {});
    },
  };
}

/**
 * The Socket.IO Redis adapter with connection state recovery across nodes: a client that lost its node comes
 * back through another one with its old id, when no node holds that id any more. Events carry the offset that
 * the recovery handshake names (the last argument); missed events are not replayed, the room state is read
 * again instead.
 */
class RecoveringAdapter extends RedisAdapter {
  constructor(nsp, pub, sub, opts, registry) {
    super(nsp, pub, sub, opts);
    this.registry = registry;
    this.offset = 0;
  }

  broadcast(packet, opts) {
    if (packet.type === 2 && packet.id === undefined) packet.data.push(`${this.uid}.${(this.offset += 1)}`);
    // An emit to one connection of this node (socket.emit goes through here once recovery is on): no need to
    // tell the other nodes.
    if (opts.rooms.size === 1 && opts.except.size === 0 && !(opts.flags && opts.flags.local)) {
      const [room] = opts.rooms;
      if (this.nsp.sockets.has(room)) return super.broadcast(packet, { ...opts, flags: { ...opts.flags, local: true } });
    }
    return super.broadcast(packet, opts);
  }

  persistSession() {}

  async restoreSession(pid, offset) {
    if (typeof pid !== 'string' || pid.length > 64 || typeof offset !== 'string') return null;
    const sid = await this.pubClient.get(`${this.registry.prefix}:sess:${pid}`);
    if (!sid) return null;
    // A node that still holds the id answers for it; a killed node's subscription is gone at once. A frozen node
    // does not answer at all: once it has stopped beating, its riders are free to come back here.
    let live = null;
    try {
      live = await this.fetchSockets({ rooms: new Set([sid]), except: new Set(), flags: {} });
    } catch {
      live = null;
    }
    if (live && live.length) return null;
    if (!live && (await this.registry.holderBeats(sid))) return null;
    const rec = await this.registry.claim(pid, this.nsp.name);
    if (!rec) return null;
    return { sid: rec.sid, pid, rooms: [], data: { recovered: rec }, missedPackets: [] };
  }
}

function createRecoveringAdapter(pub, sub, opts, registry) {
  // Socket.IO calls it with `new`: a plain function, not an arrow.
  return function adapterFor(nsp) {
    return new RecoveringAdapter(nsp, pub, sub, opts, registry);
  };
}

module.exports = { createNodeRegistry, createRecoveringAdapter, DEFAULT_GRACE_MS };
