'use strict';
// Free-ride namespaces "/sprite/roadRaceRoom" and "/sprite/boatRaceRoom": connection ids, room membership,
// the periodic position list, chat and leave notices.
const { check, FIELDS } = require('./validate');
const { on, attachBudget, RateLimiter } = require('./guard');
const { createShardedRooms } = require('./shards');

const NAMESPACES = Object.freeze(['/sprite/roadRaceRoom', '/sprite/boatRaceRoom']);
const DEFAULT_SHARD_SIZE = 50;
const DEFAULT_MAX_ROOMS_PER_ADDRESS = 64;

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
 * one address may be in), addressOf(socket) (the limit key of a connection's address).
 */
function attachFreeRide(io, path, {
  log, transformIntervalMs, shardSize = DEFAULT_SHARD_SIZE, maxRoomsPerAddress = DEFAULT_MAX_ROOMS_PER_ADDRESS,
  addressOf = (socket) => socket.handshake.address,
}) {
  const nsp = io.of(path);
  const rooms = createShardedRooms({ shardSize, maxRoomsPerAddress });

  function leaveRoom(socket) {
    const shard = socket.data.frShard;
    if (!shard) return;
    socket.data.frShard = null;
    socket.data.frRoom = null;
    socket.leave(shard.key);
    rooms.leave(shard, socket.id);
    nsp.to(shard.key).emit('whoLeaveRace', { socketId: socket.id });
  }

  /**
   * Make the socket a member of a shard of the named room (moving it out of another room). A refusal is told
   * to the client as "roomRefused" and logged once per connection; then null.
   */
  function ensureMember(socket, name) {
    if (socket.data.frRoom === name) return socket.data.frShard.members.get(socket.id);
    const previous = socket.data.frShard;
    // Leave first, so that a move within the address's bound is never refused for the room being left.
    if (previous) leaveRoom(socket);
    const joined = rooms.join(name, socket.id, socket.data.address);
    if (joined.refused) {
      socket.emit('roomRefused', { room: name, reason: joined.refused });
      if (!socket.data.refusalLogged) {
        socket.data.refusalLogged = true;
        log(`${path}: ${socket.data.address} refused room ${name}: ${joined.refused}`);
      }
      return null;
    }
    socket.data.frShard = joined.shard;
    socket.data.frRoom = name;
    socket.join(joined.shard.key);
    return joined.member;
  }

  function sendTransforms() {
    for (const shard of rooms.shards()) {
      const raceDataList = [];
      for (const m of shard.members.values()) if (m.report) raceDataList.push(m.report);
      if (raceDataList.length > 0) nsp.to(shard.key).emit('obtainPlayerTransform', { raceDataList });
    }
  }

  const timer = setInterval(() => {
    try {
      sendTransforms();
    } catch (err) {
      log(`transform broadcast failed: ${err && err.stack ? err.stack : err}`);
    }
  }, transformIntervalMs);

  nsp.on('connection', (socket) => {
    attachBudget(socket);
    socket.data.frRoom = null;
    socket.data.frShard = null;
    socket.data.address = addressOf(socket);
    socket.data.chat = new RateLimiter(3, 0.5);

    on(socket, 'requstStart', (payload) => {
      if (!check(payload, { nickName: 'nickName' })) return;
      socket.emit('mySocketId', { socketId: socket.id });
    }, log);

    // The rider announces itself: join its room and tell the others.
    on(socket, 'otherInRoomModel_0', (payload) => {
      const p = check(payload, { ...RIDER_SCHEMA, '?socketId': 'socketId' });
      if (!p) return;
      const member = ensureMember(socket, p.room);
      if (!member) return;
      member.nickName = p.nickName;
      socket.to(socket.data.frShard.key).emit('otherInRoomModel_0', {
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
    on(socket, 'sendPlayerTransform', (payload) => {
      const p = check(payload, { ...RIDER_SCHEMA, speed: 'speed', distance: 'distance' });
      if (!p) return;
      const member = ensureMember(socket, p.room);
      if (!member) return;
      member.nickName = p.nickName;
      member.report = {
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
    }, log);

    on(socket, 'raceChat', (payload) => {
      const p = check(payload, { '?socketId': 'socketId', nickName: 'nickName', room: 'room', message: 'message' });
      if (!p || socket.data.frRoom !== p.room) return;
      if (!socket.data.chat.take()) return;
      const member = socket.data.frShard.members.get(socket.id);
      socket.to(socket.data.frShard.key).emit('sendMessage', {
        socketId: socket.id,
        nickName: (member && member.nickName) || p.nickName,
        message: p.message,
      });
    }, log);

    socket.on('disconnect', () => {
      try {
        leaveRoom(socket);
      } catch (err) {
        log(`free-ride disconnect failed: ${err && err.stack ? err.stack : err}`);
      }
    });
  });

  return {
    namespace: nsp,
    rooms,
    /** Tell everyone connected that the rooms close. */
    announceClose() {
      nsp.emit('raceWillClose', {});
    },
    close() {
      clearInterval(timer);
    },
  };
}

module.exports = { attachFreeRide, NAMESPACES, DEFAULT_SHARD_SIZE, DEFAULT_MAX_ROOMS_PER_ADDRESS };
