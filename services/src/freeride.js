'use strict';
// Free-ride namespaces "/sprite/roadRaceRoom" and "/sprite/boatRaceRoom": connection ids, room membership,
// the periodic position list, chat and leave notices.
const { check, FIELDS } = require('./validate');
const { on, attachBudget, RateLimiter } = require('./guard');

const NAMESPACES = Object.freeze(['/sprite/roadRaceRoom', '/sprite/boatRaceRoom']);
const MAX_ROOMS = 64;
const MAX_MEMBERS = 200;

const RIDER_SCHEMA = {
  currentPoint: 'currentPoint',
  playerPath: 'playerPath',
  nickName: 'nickName',
  avator: FIELDS.avatar,
  room: 'room',
  watchType: 'watchType',
  gameModel: 'gameModel',
};

function roomKey(name) {
  return `fr:${name}`;
}

function attachFreeRide(io, path, { log, transformIntervalMs }) {
  const nsp = io.of(path);
  /** room name -> Map(socketId -> { nickName, report }) in join order */
  const rooms = new Map();

  function leaveRoom(socket) {
    const name = socket.data.frRoom;
    if (!name) return;
    socket.data.frRoom = null;
    socket.leave(roomKey(name));
    const members = rooms.get(name);
    if (!members) return;
    members.delete(socket.id);
    if (members.size === 0) rooms.delete(name);
    nsp.to(roomKey(name)).emit('whoLeaveRace', { socketId: socket.id });
  }

  /** Make the socket a member of the named room (moving it out of another one); null when full. */
  function ensureMember(socket, name) {
    if (socket.data.frRoom === name) return rooms.get(name).get(socket.id);
    let members = rooms.get(name);
    if (!members && rooms.size >= MAX_ROOMS) return null;
    if (members && members.size >= MAX_MEMBERS) return null;
    if (socket.data.frRoom) leaveRoom(socket);
    if (!members) {
      members = new Map();
      rooms.set(name, members);
    }
    const member = { nickName: null, report: null };
    members.set(socket.id, member);
    socket.data.frRoom = name;
    socket.join(roomKey(name));
    return member;
  }

  function sendTransforms() {
    for (const [name, members] of rooms) {
      const raceDataList = [];
      for (const m of members.values()) if (m.report) raceDataList.push(m.report);
      if (raceDataList.length > 0) nsp.to(roomKey(name)).emit('obtainPlayerTransform', { raceDataList });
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
      socket.to(roomKey(p.room)).emit('otherInRoomModel_0', {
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
      const member = rooms.get(p.room).get(socket.id);
      socket.to(roomKey(p.room)).emit('sendMessage', {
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

module.exports = { attachFreeRide, NAMESPACES };
