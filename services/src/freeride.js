'use strict';
// Free-ride namespaces "/sprite/roadRaceRoom" and "/sprite/boatRaceRoom": connection ids, room membership,
// the periodic position list, chat and leave notices.
const { check, FIELDS } = require('./validate');
const { on, RateLimiter } = require('./guard');
const { attachRoomConnection } = require('./room-connection');
const { createMemoryFreeRooms, createRedisFreeRooms } = require('./rooms/free-rooms');

const NAMESPACES = Object.freeze(['/sprite/roadRaceRoom', '/sprite/boatRaceRoom']);
const DEFAULT_SHARD_SIZE = 50;
const DEFAULT_MAX_ROOMS_PER_ADDRESS = 64;
const LIST_SLICE_MS = 50;

const RIDER_SCHEMA = {
  currentPoint: 'currentPoint',
  playerPath: 'playerPath',
  nickName: 'nickName',
  avator: FIELDS.avatar,
  room: 'room',
  watchType: 'watchType',
  gameModel: 'gameModel',
};

/**
 * Options: log, transformIntervalMs, shardSize (riders per shard of a room name), maxRoomsPerAddress (shards
 * one address may be in), addressOf(socket) (the limit key of a connection's address), shared (the cluster's
 * Redis link; shards in this process without it), closing() (true while the node stops).
 */
function attachFreeRide(io, path, {
  log, transformIntervalMs, shardSize = DEFAULT_SHARD_SIZE, maxRoomsPerAddress = DEFAULT_MAX_ROOMS_PER_ADDRESS,
  addressOf = (socket) => socket.handshake.address, shared = null, closing = () => false,
}) {
  const nsp = io.of(path);
  const rooms = shared
    ? createRedisFreeRooms({
      shardSize, maxRoomsPerAddress, redis: shared.client, prefix: shared.keyPrefix, nsp: path,
      lost: () => shared.registry.restoreSoon('a shard lacks riders of this node'),
    })
    : createMemoryFreeRooms({ shardSize, maxRoomsPerAddress });
  const registry = shared ? shared.registry : null;

  function note(socket, shard) {
    if (!registry) return;
    const value = shard ? JSON.stringify({ name: shard.name, index: shard.index, key: shard.key }) : null;
    registry.note(socket.id, 'fr', value)
      .catch((err) => log.error({ err, nsp: path, sid: socket.id }, 'shard bookkeeping failed'));
  }

  /** The rider leaves its shard; with `shared` false only this node forgets it (another node has it now). */
  async function leaveRoom(socket, { shared = true } = {}) {
    const shard = socket.data.frShard;
    if (!shard) return;
    socket.data.frShard = null;
    socket.data.frRoom = null;
    socket.data.nick = null;
    socket.data.frReport = null;
    socket.leave(shard.key);
    if (!shared) {
      rooms.release(shard, socket.data.address, socket.id);
      return;
    }
    note(socket, null);
    const seconds = Math.round((Date.now() - socket.data.rideSince) / 1000);
    log.info({ nsp: path, sid: socket.id, room: shard.name, shard: shard.index, seconds }, 'ride ended');
    await rooms.leave(shard, socket.id, socket.data.address);
    nsp.to(shard.key).emit('whoLeaveRace', { socketId: socket.id });
  }

  /**
   * Make the socket a member of a shard of the named room (moving it out of another room); resolves to the
   * shard. A refusal is told to the client as "roomRefused" and logged once per connection; then null.
   */
  async function ensureMember(socket, name) {
    if (socket.data.frRoom === name) return socket.data.frShard;
    // Leave first, so that a move within the address's bound is never refused for the room being left.
    if (socket.data.frShard) await leaveRoom(socket);
    const joined = await rooms.join(name, socket.id, socket.data.address);
    if (joined.refused) {
      socket.emit('roomRefused', { room: name, reason: joined.refused });
      if (!socket.data.refusalLogged) {
        socket.data.refusalLogged = true;
        log.warn({ nsp: path, sid: socket.id, address: socket.data.address, room: name, reason: joined.refused },
          'room refused (logged once per connection)');
      }
      return null;
    }
    socket.data.frShard = joined.shard;
    socket.data.frRoom = name;
    socket.join(joined.shard.key);
    note(socket, joined.shard);
    socket.data.rideSince = Date.now();
    log.info({ nsp: path, sid: socket.id, room: name, shard: joined.shard.index }, 'ride started');
    return joined.shard;
  }

  // In a cluster every node sends the list of a shard to its own members of it.
  const target = shared ? nsp.local : nsp;
  // Every shard's list at once would hold a busy node's event loop for long (a list is tens of kilobytes, to each
  // of its riders), and whatever came meanwhile, a chat line or a speed, would wait for all of it. So the lists go
  // out in slices through the interval, each shard in the slice its key falls in: still one list per interval.
  const slices = Math.max(1, Math.round(transformIntervalMs / LIST_SLICE_MS));
  const sliceOf = (key) => {
    let h = 0;
    for (let i = 0; i < key.length; i++) h = (h * 31 + key.charCodeAt(i)) >>> 0;
    return h % slices;
  };
  const inFlight = new Array(slices).fill(false);
  let slice = 0;
  const timer = setInterval(() => {
    const mine = slice;
    slice = (slice + 1) % slices;
    // A slow store skips a beat of its slice rather than piling lists up.
    if (inFlight[mine]) return;
    inFlight[mine] = true;
    Promise.resolve()
      .then(() => rooms.lists((key) => sliceOf(key) === mine))
      .then((lists) => {
        for (const [key, raceDataList] of lists) target.to(key).emit('obtainPlayerTransform', { raceDataList });
      })
      .catch((err) => log.error({ err, nsp: path }, 'position lists failed'))
      .finally(() => { inFlight[mine] = false; });
  }, transformIntervalMs / slices);

  // A rider held by a node that stopped and never came back: it leaves its shard.
  if (registry) {
    // The store lost its state: this node's riders go back into their shards, with their latest reports.
    registry.onRestore(() => rooms.restore([...nsp.sockets.values()].filter((s) => s.data.frShard).map((s) => ({
      shard: s.data.frShard, id: s.id, report: s.data.frReport, nick: s.data.nick,
    }))));
    registry.onDrop(path, async (sid, rec) => {
      if (!rec.fr) return;
      const shard = JSON.parse(rec.fr);
      await rooms.leave(shard, sid);
      nsp.to(shard.key).emit('whoLeaveRace', { socketId: sid });
    });
  }

  nsp.on('connection', (socket) => {
    socket.data.frRoom = null;
    socket.data.frShard = null;
    socket.data.address = addressOf(socket);
    socket.data.chat = new RateLimiter(3, 0.5);
    const recovered = attachRoomConnection(socket, {
      registry, closing, leave: (how) => leaveRoom(socket, how), log, address: socket.data.address,
    });
    if (recovered && recovered.fr) {
      // Back through this node after its own stopped: the same id, the same shard.
      const shard = JSON.parse(recovered.fr);
      socket.data.rideSince = Date.now();
      socket.data.frShard = shard;
      socket.data.frRoom = shard.name;
      socket.join(shard.key);
      rooms.adopt(shard, socket.data.address, socket.id);
    }

    // Every one is answered, whatever name it carries: the module waits for this answer to start its ride.
    on(socket, 'requstStart', () => {
      socket.emit('mySocketId', { socketId: socket.id });
    }, log);

    // The rider announces itself: join its room and tell the others.
    on(socket, 'otherInRoomModel_0', async (payload) => {
      const p = check(payload, { ...RIDER_SCHEMA, '?socketId': 'socketId' });
      if (!p) return;
      const shard = await ensureMember(socket, p.room);
      if (!shard) return;
      socket.data.nick = p.nickName;
      await rooms.setNick(shard, socket.id, p.nickName);
      socket.to(shard.key).emit('otherInRoomModel_0', {
        currentPoint: p.currentPoint,
        playerPath: p.playerPath,
        socketId: socket.id,
        nickName: p.nickName,
        avator: p.avator,
        room: p.room,
        watchType: p.watchType,
        gameModel: p.gameModel,
      });
    }, log);

    // Position report: kept as the rider's latest, sent round with the room's list at every interval.
    on(socket, 'sendPlayerTransform', async (payload) => {
      const p = check(payload, { ...RIDER_SCHEMA, speed: 'speed', distance: 'distance' });
      if (!p) return;
      const shard = await ensureMember(socket, p.room);
      if (!shard) return;
      socket.data.nick = p.nickName;
      socket.data.frReport = {
        currentPoint: p.currentPoint,
        speed: p.speed,
        playerPath: p.playerPath,
        distance: p.distance,
        room: p.room,
        nickName: p.nickName,
        avator: p.avator,
        gameModel: p.gameModel,
        watchType: p.watchType,
        socketId: socket.id,
      };
      await rooms.report(shard, socket.id, socket.data.frReport);
    }, log);

    on(socket, 'raceChat', async (payload) => {
      const p = check(payload, { '?socketId': 'socketId', nickName: 'nickName', room: 'room', message: 'message' });
      if (!p || socket.data.frRoom !== p.room) return;
      if (!socket.data.chat.take()) return;
      const shard = socket.data.frShard;
      // The name this connection last gave in its shard; one that came back from a stopped node asks the store.
      const nickName = socket.data.nick || (await rooms.nick(shard, socket.id)) || p.nickName;
      socket.to(shard.key).emit('sendMessage', { socketId: socket.id, nickName, message: p.message });
    }, log);

  });

  return {
    namespace: nsp,
    rooms: rooms.sharded,
    /** Tell this node's riders that the rooms close (not when one node of a cluster stops: the rooms go on). */
    announceClose() {
      nsp.local.emit('raceWillClose', {});
    },
    close() {
      clearInterval(timer);
    },
  };
}

module.exports = { attachFreeRide, NAMESPACES, DEFAULT_SHARD_SIZE, DEFAULT_MAX_ROOMS_PER_ADDRESS };
