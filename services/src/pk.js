'use strict';
// Head-to-head ("PK") namespace "/sprite/PKRoom": the lobby's room list, admission, waiting room,
// pace riders, the ready handshake and the speed relay of the race. The rooms live in a store (this process,
// or Redis for a cluster); every change goes through store.mutate, which decides on the room as it stands, so
// two nodes never both give away the last seat or both become the owner.
const crypto = require('node:crypto');
const { check, FIELDS } = require('./validate');
const { on, inTurn } = require('./guard');
const { attachRoomConnection } = require('./room-connection');
const { AVATAR_COUNT } = require('./avatars');
const { createMemoryPkRooms, createRedisPkRooms } = require('./rooms/pk-rooms');

const NAMESPACE = '/sprite/PKRoom';
const ROOM_NAMES = Object.freeze(['room1', 'room2', 'room3', 'room4']);
const MAX_PARTICIPANTS = 5;
const MAX_ROOMS = 1000;
const ROOM_INFO_COALESCE_MS = 100;

const PACE_NAMES = [
  'Swift Sam', 'Iron Ida', 'Lena Lap', 'Max Pedal', 'Rita Road', 'Tom Tempo', 'Vera Velo', 'Olli Oar',
  'Nina Nitro', 'Ben Breeze', 'Cleo Climb', 'Dan Dash', 'Eva Echo', 'Finn Flow', 'Gia Gear', 'Hugo Hill',
];

const str = (b) => (b ? 'true' : 'false');

function roomKey(name) {
  return `pk:${name}`;
}

/** room1 to roomN: the four of the protocol unless a deployment serves more. */
function roomNames(count = ROOM_NAMES.length) {
  if (!(Number.isInteger(count) && count >= 1 && count <= MAX_ROOMS)) throw new Error(`pkRooms must be 1 to ${MAX_ROOMS}`);
  return count === ROOM_NAMES.length ? ROOM_NAMES : Object.freeze([...Array(count).keys()].map((i) => `room${i + 1}`));
}

function lobbyForm(p) {
  return { nickName: p.nickName, socketId: p.socketId, accountId: p.accountId, avatar: p.avatar };
}

const isParticipant = (room, id) => !!room && room.participants.some((p) => !p.isNpc && p.socketId === id);
const owner = (room) => room.participants.find((p) => !p.isNpc) || null;
const realCount = (room) => room.participants.filter((p) => !p.isNpc).length;

function reset(room) {
  room.participants = [];
  room.racing = false;
  room.begun = false;
}

/**
 * Options: log, publicBase() (the address pictures are served under), raceIdleMs, pkRooms (how many rooms),
 * shared (the cluster's Redis link; rooms in this process without it), closing() (true while the node stops),
 * addressOf(socket) (the client's address, for the log).
 */
function attachPk(io, {
  log, publicBase, raceIdleMs = 60 * 1000, pkRooms, shared = null, closing = () => false,
  addressOf = (socket) => socket.handshake.address,
}) {
  const nsp = io.of(NAMESPACE);
  const names = roomNames(pkRooms);
  // An idle race is found within a quarter of the idle time (at most a second) after it went idle.
  const sweepMs = Math.max(10, Math.min(1000, raceIdleMs / 4));
  const store = shared
    ? createRedisPkRooms(names, { redis: shared.client, prefix: shared.keyPrefix, reportEveryMs: sweepMs })
    : createMemoryPkRooms(names);
  const registry = shared ? shared.registry : null;

  /** The lobby's "pkRoomInfo" of the rooms as they stand now. */
  async function roomInfo() {
    const rooms = await store.all();
    return {
      data: JSON.stringify(rooms.map((r) => ({
        roomName: r.name,
        playerCount: String(r.participants.length),
        isAllowIn: str(!r.racing && r.participants.length < MAX_PARTICIPANTS),
      }))),
    };
  }

  async function sendRoomInfo() {
    nsp.emit('pkRoomInfo', await roomInfo());
  }

  // In a cluster the list is read from Redis and goes to every lobby on every node: the changes of a short
  // while share one list, which shows them all (the lobby only ever shows the latest).
  let infoDue = null;
  function broadcastRoomInfo() {
    if (!shared) return sendRoomInfo();
    if (!infoDue) {
      infoDue = new Promise((resolve) => {
        setTimeout(() => {
          infoDue = null;
          sendRoomInfo().catch((err) => log.error({ err, nsp: NAMESPACE }, 'pkRoomInfo failed')).finally(resolve);
        }, ROOM_INFO_COALESCE_MS);
      });
    }
    return undefined;
  }

  /** The room the socket sits in, when it is the named one (and it was not let go meanwhile). */
  async function memberRoom(socket, name) {
    if (!socket.data.pkRoom || socket.data.pkRoom !== name) return null;
    const room = await store.get(name);
    if (isParticipant(room, socket.id)) return room;
    socket.data.pkRoom = null;
    socket.leave(roomKey(name));
    return null;
  }

  function note(socket, name) {
    if (!registry) return;
    registry.note(socket.id, 'pk', name).catch((err) => log.error({ err, nsp: NAMESPACE, sid: socket.id }, 'seat bookkeeping failed'));
  }

  /** Take rider `sid` out of room `name`: "playerLeaveRoom" to the others, the room freed with its last real rider. */
  async function removeParticipant(name, sid) {
    const out = await store.mutate(name, (room) => {
      if (!room) return null;
      const before = room.participants.length;
      room.participants = room.participants.filter((p) => p.socketId !== sid);
      if (room.participants.length === before) return { changed: false };
      const race = room.racing ? room.race : null;
      if (room.participants.some((p) => !p.isNpc)) return { changed: true };
      reset(room);
      return { changed: true, raceEnded: race };
    });
    if (out && out.raceEnded) log.info({ nsp: NAMESPACE, room: name, race: out.raceEnded }, 'race ended: its last rider left');
    if (out && out.changed) nsp.to(roomKey(name)).emit('playerLeaveRoom', { socketId: sid });
    return out;
  }

  async function leaveRoom(socket) {
    const name = socket.data.pkRoom;
    if (!name) return;
    socket.data.pkRoom = null;
    socket.leave(roomKey(name));
    note(socket, null);
    await removeParticipant(name, socket.id);
    await broadcastRoomInfo();
  }

  /**
   * A racing room in which nobody reports a speed for raceIdleMs is freed, its members let go, so that idle
   * clients cannot keep the lobby's rooms closed. Every node sweeps the race clock of the store: a race goes on
   * being watched when the node that started it is gone, and the room's compare-and-set frees it once.
   */
  let sweeps = 0;
  async function freeIdleRaces() {
    const now = Date.now();
    // Now and then, races that never reached the clock (their node died right after starting them).
    if (shared && sweeps++ % 10 === 0) {
      for (const room of await store.all()) if (room.racing) await store.watchRace(room.name, room.race, now);
    }
    for (const { name, race, at } of await store.idleRaces(now - raceIdleMs)) {
      const out = await store.mutate(name, (room) => {
        if (!room || !room.racing || room.race !== race) return { changed: false };
        const members = room.participants.filter((p) => !p.isNpc).map((p) => p.socketId);
        reset(room);
        return { changed: true, members };
      });
      await store.forgetRace(name, race);
      if (!out.changed) continue;
      log.info({ nsp: NAMESPACE, room: name, race, riders: out.members.length, idleSeconds: Math.round((now - at) / 1000) },
        'race ended: freed without speed reports');
      for (const id of out.members) {
        const member = nsp.sockets.get(id);
        if (member && member.data.pkRoom === name) member.data.pkRoom = null;
      }
      // Members on other nodes leave the Socket.IO room too; their own record is checked on their next event.
      nsp.in(roomKey(name)).socketsLeave(roomKey(name));
      await broadcastRoomInfo();
    }
  }
  let sweeping = false;
  const sweep = setInterval(() => {
    if (sweeping || closing()) return;
    sweeping = true;
    Promise.resolve()
      .then(freeIdleRaces)
      .catch((err) => log.error({ err, nsp: NAMESPACE }, 'race watch failed'))
      .finally(() => { sweeping = false; });
  }, sweepMs);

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

  // A rider held by a node that stopped and never came back: it drops, as far as its room can tell.
  if (registry) {
    registry.onDrop(NAMESPACE, async (sid, rec) => {
      if (!rec.pk) return;
      await removeParticipant(rec.pk, sid);
      await broadcastRoomInfo();
    });
  }

  nsp.on('connection', (socket) => {
    socket.data.pkRoom = null;
    const recovered = attachRoomConnection(socket, {
      registry, closing, leave: () => leaveRoom(socket), log, address: addressOf(socket),
    });
    // Everything below waits for the connection to be set up, a recovered one with its seat.
    inTurn(socket, 'connection', async () => {
      if (recovered && recovered.pk) {
        const room = await store.get(recovered.pk);
        if (isParticipant(room, socket.id)) {
          socket.data.pkRoom = recovered.pk;
          socket.join(roomKey(recovered.pk));
        }
      }
      socket.emit('socketId', { socketId: socket.id });
      socket.emit('pkRoomInfo', await roomInfo());
    }, log);

    /**
     * `handler(p, room)` for an event about the sender's own room: it runs only when the payload fits `schema`
     * (a "roomName" among its members) and the sender is a member of that room as it stands.
     */
    const inRoom = (event, schema, handler) => on(socket, event, async (payload) => {
      const p = check(payload, schema);
      const room = p && await memberRoom(socket, p.roomName);
      if (room) await handler(p, room);
    }, log);
    const roomSchema = { roomName: 'roomName' };
    const raceSchema = { '?socketId': 'socketId', roomName: 'roomName' };

    // Ask for admission to one of the fixed rooms.
    on(socket, 'isCanjoinRoom', async (payload) => {
      const p = check(payload, { roomName: 'roomName', avatar: 'avatar', accountId: 'accountId', nickName: 'nickName' });
      if (!p) return;
      const refuse = (reason) => {
        log.info({ nsp: NAMESPACE, sid: socket.id, room: p.roomName, reason }, 'admission refused');
        socket.emit('pkCanJoin', { canJoin: 'false' });
      };
      if (!names.includes(p.roomName)) {
        refuse('no such room');
        return;
      }
      const already = await memberRoom(socket, p.roomName);
      if (already) {
        // Already a member: confirm again and list the room once more.
        socket.emit('pkCanJoin', { canJoin: 'true' });
        socket.emit('currentRoomPlayerInfo', { data: JSON.stringify(already.participants.map(lobbyForm)) });
        return;
      }
      const me = {
        socketId: socket.id,
        nickName: p.nickName,
        accountId: p.accountId,
        avatar: p.avatar,
        avatarIndex: -1,
        isNpc: false,
        ready: false,
      };
      const out = await store.mutate(p.roomName, (room) => {
        if (room.racing) return { changed: false, reason: 'racing' };
        if (room.participants.length >= MAX_PARTICIPANTS) return { changed: false, reason: 'full' };
        room.participants.push(me);
        return { changed: true, list: room.participants.map(lobbyForm) };
      });
      if (!out.changed) {
        refuse(out.reason);
        return;
      }
      if (socket.data.pkRoom) {
        const previous = socket.data.pkRoom;
        socket.leave(roomKey(previous));
        await removeParticipant(previous, socket.id);
      }
      socket.data.pkRoom = p.roomName;
      socket.join(roomKey(p.roomName));
      note(socket, p.roomName);
      socket.emit('pkCanJoin', { canJoin: 'true' });
      socket.emit('currentRoomPlayerInfo', { data: JSON.stringify(out.list) });
      socket.to(roomKey(p.roomName)).emit('playerJoinRoom', lobbyForm(me));
      await broadcastRoomInfo();
    }, log);

    // Add one pace rider to the waiting room.
    inRoom('giveOnePerson', roomSchema, async (p) => {
      const out = await store.mutate(p.roomName, (room) => {
        if (!isParticipant(room, socket.id) || room.racing || room.participants.length >= MAX_PARTICIPANTS) {
          return { changed: false };
        }
        return { changed: true, npc: addPaceRider(room) };
      });
      if (!out.changed) return;
      nsp.to(roomKey(p.roomName)).emit('joinNpc', lobbyForm(out.npc));
      await broadcastRoomInfo();
    });

    // Start: every member moves to the race scene, once. Only a full waiting room, or its owner with another
    // real rider present, starts: a lone idle member cannot close a room to everyone.
    inRoom('goPkScene', roomSchema, async (p) => {
      const out = await store.mutate(p.roomName, (room) => {
        if (!isParticipant(room, socket.id) || room.racing) return { changed: false };
        const full = room.participants.length >= MAX_PARTICIPANTS;
        const ownerWithCompany = (owner(room) || {}).socketId === socket.id && realCount(room) >= 2;
        if (!full && !ownerWithCompany) return { changed: false };
        room.racing = true;
        room.race = (room.race || 0) + 1;
        return { changed: true, race: room.race, riders: realCount(room), paceRiders: room.participants.length - realCount(room) };
      });
      if (!out.changed) return;
      log.info({ nsp: NAMESPACE, room: p.roomName, race: out.race, riders: out.riders, paceRiders: out.paceRiders },
        'race started');
      await store.watchRace(p.roomName, out.race, Date.now());
      nsp.to(roomKey(p.roomName)).emit('goToPk', { roomName: p.roomName });
      await broadcastRoomInfo();
    });

    inRoom('leaveTheRoom', roomSchema, () => leaveRoom(socket));

    // Registration for a scheduled race: accepted, nothing to answer.
    on(socket, 'enteredTheCompetition', (payload) => {
      check(payload, { accountId: 'accountId' });
    }, log);

    inRoom('roomUsers', raceSchema, (p, room) => {
      const data = room.participants.map((x) => ({
        socketId: x.socketId,
        isNpc: str(x.isNpc),
        nickName: x.nickName,
        accountId: x.accountId,
        avatar: x.avatar,
      }));
      socket.emit('pkRoomUsersInfo', { data: JSON.stringify(data) });
    });

    inRoom('obtainPKRoomPlayersInfo', raceSchema, (p, room) => {
      const data = room.participants.map((x) => ({ socketId: x.socketId, isReady: str(x.ready) }));
      socket.emit('pkRoomPlayerUsersInfo', { data: JSON.stringify(data) });
    });

    inRoom('imReady', raceSchema, async (p) => {
      await store.mutate(p.roomName, (room) => {
        const me = room.participants.find((x) => x.socketId === socket.id);
        if (!me || me.ready) return { changed: false };
        me.ready = true;
        return { changed: true };
      });
    });

    // The room owner (first real participant) starts the race: "gameBegin" to every member, once per race.
    inRoom('PKBegin', raceSchema, async (p, room) => {
      const out = await store.mutate(p.roomName, (room) => {
        if (!room.racing || room.begun) return { changed: false };
        const o = owner(room);
        if (!o || o.socketId !== socket.id) return { changed: false };
        room.begun = true;
        return { changed: true };
      });
      if (!out.changed) return;
      log.info({ nsp: NAMESPACE, room: p.roomName, race: room.race }, 'race begun');
      nsp.to(roomKey(p.roomName)).emit('gameBegin', { roomName: p.roomName });
    });

    // Speed report of the sender's own rider, or, from the room's owner only, of a pace rider of the room:
    // the owner's module alone draws pace-rider speeds.
    inRoom('npcSpeed', {
      socketId: 'socketId', '?accountId': 'accountId', speed: 'speed', roomName: 'roomName', isNpc: FIELDS.isNpc,
    }, (p, room) => {
      const target = room.participants.find((x) => x.socketId === p.socketId);
      if (!target || target.isNpc !== p.isNpc) return;
      if (!target.isNpc && target.socketId !== socket.id) return;
      if (target.isNpc && (owner(room) || {}).socketId !== socket.id) return;
      store.noteReport(room.name, room.race, Date.now());
      nsp.to(roomKey(room.name)).emit('changeNpcSpeed', {
        socketId: target.socketId,
        accountId: target.accountId,
        speed: p.speed,
        roomName: room.name,
        isNpc: str(target.isNpc),
      });
    });

    // Free-ride start request: never answered on this endpoint.
    on(socket, 'requstStart', () => {}, log);

  });

  return {
    namespace: nsp,
    store,
    close() {
      clearInterval(sweep);
    },
  };
}

module.exports = { attachPk, roomNames, NAMESPACE, ROOM_NAMES, MAX_PARTICIPANTS, MAX_ROOMS };
