'use strict';
// Head-to-head ("PK") namespace "/sprite/PKRoom": the lobby's room list, admission, waiting room,
// pace riders, the ready handshake and the speed relay of the race.
const crypto = require('node:crypto');
const { check, FIELDS } = require('./validate');
const { on, attachBudget } = require('./guard');
const { AVATAR_COUNT } = require('./avatars');

const NAMESPACE = '/sprite/PKRoom';
const ROOM_NAMES = Object.freeze(['room1', 'room2', 'room3', 'room4']);
const MAX_PARTICIPANTS = 5;

const PACE_NAMES = [
  'Swift Sam', 'Iron Ida', 'Lena Lap', 'Max Pedal', 'Rita Road', 'Tom Tempo', 'Vera Velo', 'Olli Oar',
  'Nina Nitro', 'Ben Breeze', 'Cleo Climb', 'Dan Dash', 'Eva Echo', 'Finn Flow', 'Gia Gear', 'Hugo Hill',
];

const str = (b) => (b ? 'true' : 'false');

function roomKey(name) {
  return `pk:${name}`;
}

function lobbyForm(p) {
  return { nickName: p.nickName, socketId: p.socketId, accountId: p.accountId, avatar: p.avatar };
}

/** Options: log, publicBase() (the address pictures are served under), raceIdleMs. */
function attachPk(io, { log, publicBase, raceIdleMs = 60 * 1000 }) {
  const nsp = io.of(NAMESPACE);
  const rooms = new Map(ROOM_NAMES.map((name) => [name, newRoom(name)]));

  function newRoom(name) {
    return { name, participants: [], racing: false, begun: false, lastReport: 0, idleTimer: null };
  }

  function resetRoom(room) {
    room.participants = [];
    room.racing = false;
    room.begun = false;
    clearTimeout(room.idleTimer);
    room.idleTimer = null;
  }

  /**
   * A racing room in which nobody reports a speed for raceIdleMs is freed, its members let go, so that idle
   * clients cannot keep the lobby's rooms closed.
   */
  function watchRace(room) {
    room.lastReport = Date.now();
    const check = () => {
      const idle = Date.now() - room.lastReport;
      if (idle < raceIdleMs) {
        room.idleTimer = setTimeout(check, raceIdleMs - idle);
        return;
      }
      room.idleTimer = null;
      log(`${room.name} freed: racing without speed reports for ${Math.round(idle / 1000)} s`);
      for (const p of room.participants) {
        const member = !p.isNpc && nsp.sockets.get(p.socketId);
        if (member) {
          member.leave(roomKey(room.name));
          member.data.pkRoom = null;
        }
      }
      resetRoom(room);
      broadcastRoomInfo();
    };
    room.idleTimer = setTimeout(check, raceIdleMs);
  }

  function realCount(room) {
    return room.participants.filter((p) => !p.isNpc).length;
  }

  function roomStates() {
    return [...rooms.values()].map((r) => ({
      roomName: r.name,
      playerCount: String(r.participants.length),
      isAllowIn: str(!r.racing && r.participants.length < MAX_PARTICIPANTS),
    }));
  }

  function roomInfoPayload() {
    return { data: JSON.stringify(roomStates()) };
  }

  function broadcastRoomInfo() {
    nsp.emit('pkRoomInfo', roomInfoPayload());
  }

  /** The room the socket is a member of, if it is the named one. */
  function memberRoom(socket, name) {
    const current = socket.data.pkRoom;
    if (!current || current !== name) return null;
    return rooms.get(current) || null;
  }

  function owner(room) {
    return room.participants.find((p) => !p.isNpc) || null;
  }

  function leaveRoom(socket) {
    const name = socket.data.pkRoom;
    if (!name) return;
    socket.data.pkRoom = null;
    const room = rooms.get(name);
    if (!room) return;
    const before = room.participants.length;
    room.participants = room.participants.filter((p) => p.socketId !== socket.id);
    socket.leave(roomKey(name));
    if (room.participants.length !== before) {
      nsp.to(roomKey(name)).emit('playerLeaveRoom', { socketId: socket.id });
    }
    if (!room.participants.some((p) => !p.isNpc)) resetRoom(room);
    broadcastRoomInfo();
  }

  function addPaceRider(room) {
    const usedNames = new Set(room.participants.map((p) => p.nickName));
    const usedAvatars = new Set(room.participants.map((p) => p.avatarIndex));
    const freeNames = PACE_NAMES.filter((n) => !usedNames.has(n));
    const freeAvatars = [...Array(AVATAR_COUNT).keys()].filter((n) => !usedAvatars.has(n));
    const pick = (list) => list[crypto.randomInt(list.length)];
    const avatarIndex = pick(freeAvatars);
    const id = crypto.randomBytes(6).toString('hex');
    const npc = {
      socketId: `npc-${id}`,
      nickName: pick(freeNames),
      accountId: `npc-${id}`,
      // Never from the asker's Host header: every module of the room fetches this picture.
      avatar: `${publicBase()}/avatars/${avatarIndex}.jpg`,
      avatarIndex,
      isNpc: true,
      ready: true,
    };
    room.participants.push(npc);
    return npc;
  }

  nsp.on('connection', (socket) => {
    attachBudget(socket);
    socket.data.pkRoom = null;
    socket.emit('socketId', { socketId: socket.id });
    socket.emit('pkRoomInfo', roomInfoPayload());

    // Ask for admission to one of the fixed rooms.
    on(socket, 'isCanjoinRoom', (payload) => {
      const p = check(payload, { roomName: 'roomName', avatar: 'avatar', accountId: 'accountId', nickName: 'nickName' });
      if (!p) return;
      const room = rooms.get(p.roomName);
      if (room && socket.data.pkRoom === room.name) {
        // Already a member: confirm again and list the room once more.
        socket.emit('pkCanJoin', { canJoin: 'true' });
        socket.emit('currentRoomPlayerInfo', { data: JSON.stringify(room.participants.map(lobbyForm)) });
        return;
      }
      if (!room || room.racing || room.participants.length >= MAX_PARTICIPANTS) {
        socket.emit('pkCanJoin', { canJoin: 'false' });
        return;
      }
      if (socket.data.pkRoom) leaveRoom(socket);
      const me = {
        socketId: socket.id,
        nickName: p.nickName,
        accountId: p.accountId,
        avatar: p.avatar,
        avatarIndex: -1,
        isNpc: false,
        ready: false,
      };
      room.participants.push(me);
      socket.data.pkRoom = room.name;
      socket.join(roomKey(room.name));
      socket.emit('pkCanJoin', { canJoin: 'true' });
      socket.emit('currentRoomPlayerInfo', { data: JSON.stringify(room.participants.map(lobbyForm)) });
      socket.to(roomKey(room.name)).emit('playerJoinRoom', lobbyForm(me));
      broadcastRoomInfo();
    }, log);

    // Add one pace rider to the waiting room.
    on(socket, 'giveOnePerson', (payload) => {
      const p = check(payload, { roomName: 'roomName' });
      const room = p && memberRoom(socket, p.roomName);
      if (!room || room.racing || room.participants.length >= MAX_PARTICIPANTS) return;
      const npc = addPaceRider(room);
      nsp.to(roomKey(room.name)).emit('joinNpc', lobbyForm(npc));
      broadcastRoomInfo();
    }, log);

    // Start: every member moves to the race scene, once. Only a full waiting room, or its owner with another
    // real rider present, starts: a lone idle member cannot close a room to everyone.
    on(socket, 'goPkScene', (payload) => {
      const p = check(payload, { roomName: 'roomName' });
      const room = p && memberRoom(socket, p.roomName);
      if (!room || room.racing) return;
      const full = room.participants.length >= MAX_PARTICIPANTS;
      const ownerWithCompany = (owner(room) || {}).socketId === socket.id && realCount(room) >= 2;
      if (!full && !ownerWithCompany) return;
      room.racing = true;
      watchRace(room);
      nsp.to(roomKey(room.name)).emit('goToPk', { roomName: room.name });
      broadcastRoomInfo();
    }, log);

    on(socket, 'leaveTheRoom', (payload) => {
      const p = check(payload, { roomName: 'roomName' });
      if (!p || !memberRoom(socket, p.roomName)) return;
      leaveRoom(socket);
    }, log);

    // Registration for a scheduled race: accepted, nothing to answer.
    on(socket, 'enteredTheCompetition', (payload) => {
      check(payload, { accountId: 'accountId' });
    }, log);

    const raceSchema = { '?socketId': 'socketId', roomName: 'roomName' };

    on(socket, 'roomUsers', (payload) => {
      const p = check(payload, raceSchema);
      const room = p && memberRoom(socket, p.roomName);
      if (!room) return;
      const data = room.participants.map((x) => ({
        socketId: x.socketId,
        isNpc: str(x.isNpc),
        nickName: x.nickName,
        accountId: x.accountId,
        avatar: x.avatar,
      }));
      socket.emit('pkRoomUsersInfo', { data: JSON.stringify(data) });
    }, log);

    on(socket, 'obtainPKRoomPlayersInfo', (payload) => {
      const p = check(payload, raceSchema);
      const room = p && memberRoom(socket, p.roomName);
      if (!room) return;
      const data = room.participants.map((x) => ({ socketId: x.socketId, isReady: str(x.ready) }));
      socket.emit('pkRoomPlayerUsersInfo', { data: JSON.stringify(data) });
    }, log);

    on(socket, 'imReady', (payload) => {
      const p = check(payload, raceSchema);
      const room = p && memberRoom(socket, p.roomName);
      if (!room) return;
      const me = room.participants.find((x) => x.socketId === socket.id);
      if (me) me.ready = true;
    }, log);

    // The room owner (first real participant) starts the race: "gameBegin" to every member, once per race.
    on(socket, 'PKBegin', (payload) => {
      const p = check(payload, raceSchema);
      const room = p && memberRoom(socket, p.roomName);
      if (!room || !room.racing || room.begun) return;
      const o = owner(room);
      if (!o || o.socketId !== socket.id) return;
      room.begun = true;
      nsp.to(roomKey(room.name)).emit('gameBegin', { roomName: room.name });
    }, log);

    // Speed report of the sender's own rider, or, from the room's owner only, of a pace rider of the room:
    // the owner's module alone draws pace-rider speeds.
    on(socket, 'npcSpeed', (payload) => {
      const p = check(payload, {
        socketId: 'socketId', '?accountId': 'accountId', speed: 'speed', roomName: 'roomName', isNpc: FIELDS.isNpc,
      });
      const room = p && memberRoom(socket, p.roomName);
      if (!room) return;
      const target = room.participants.find((x) => x.socketId === p.socketId);
      if (!target || target.isNpc !== p.isNpc) return;
      if (!target.isNpc && target.socketId !== socket.id) return;
      if (target.isNpc && (owner(room) || {}).socketId !== socket.id) return;
      room.lastReport = Date.now();
      nsp.to(roomKey(room.name)).emit('changeNpcSpeed', {
        socketId: target.socketId,
        accountId: target.accountId,
        speed: p.speed,
        roomName: room.name,
        isNpc: str(target.isNpc),
      });
    }, log);

    // Free-ride start request: never answered on this endpoint.
    on(socket, 'requstStart', () => {}, log);

    socket.on('disconnect', () => {
      try {
        leaveRoom(socket);
      } catch (err) {
        log(`pk disconnect failed: ${err && err.stack ? err.stack : err}`);
      }
    });
  });

  return {
    namespace: nsp,
    rooms,
    close() {
      for (const room of rooms.values()) clearTimeout(room.idleTimer);
    },
  };
}

module.exports = { attachPk, NAMESPACE, ROOM_NAMES, MAX_PARTICIPANTS };
