'use strict';
// The lobby and the waiting room: the room list ("pkRoomInfo"), admission to a lobby room's filling instance,
// pace riders, the start ("goPkScene") and leaving.
const { check } = require('../validate');
const { on } = require('../guard');
const { nameOf } = require('../rooms/pk-rooms');
const { addPaceRider } = require('./pace-riders');
const {
  NAMESPACE, MAX_PARTICIPANTS, str, roomKey, lobbyForm, isParticipant, isOwner, realCount, admits,
} = require('./room');

const ROOM_INFO_COALESCE_MS = 100;

/**
 * The lobby's list: for each lobby room, what a rider who taps it now gets, its filling instance's count (a full
 * or racing instance is no longer filling: the next rider opens a new one).
 */
function createLobby({ nsp, store, shared, log }) {
  async function roomInfo() {
    const rooms = await store.lobby();
    return {
      data: JSON.stringify(rooms.map(({ name, room }) => ({
        roomName: name,
        playerCount: String(admits(room) ? room.participants.length : 0),
        isAllowIn: str(true),
      }))),
    };
  }

  const send = () => roomInfo().then((info) => nsp.emit('pkRoomInfo', info));

  // In a cluster the list is read from Redis and goes to every lobby on every node: the changes of a short
  // while share one list, which shows them all (the lobby only ever shows the latest).
  let due = null;
  function changed() {
    if (!shared) {
      send().catch((err) => log.error({ err, nsp: NAMESPACE }, 'pkRoomInfo failed'));
      return;
    }
    if (due) return;
    due = setTimeout(() => {
      due = null;
      send().catch((err) => log.error({ err, nsp: NAMESPACE }, 'pkRoomInfo failed'));
    }, ROOM_INFO_COALESCE_MS);
  }

  return { roomInfo, changed, close: () => clearTimeout(due) };
}

/** The lobby's and the waiting room's events of one connection. */
function attachLobbyEvents(socket, { store, seats, lobby, log, publicBase, inRoom }) {
  const roomSchema = { roomName: 'roomName' };

  // Admission: to the filling instance of the lobby room, or a new one when it is full or racing.
  on(socket, 'isCanjoinRoom', async (payload) => {
    const p = check(payload, { roomName: 'roomName', avatar: 'avatar', accountId: 'accountId', nickName: 'nickName' });
    if (!p) return;
    const already = await seats.memberRoom(socket, p.roomName);
    if (already) {
      // Already a member: confirm again and list the room once more.
      socket.emit('pkCanJoin', { canJoin: 'true' });
      socket.emit('currentRoomPlayerInfo', { data: JSON.stringify(already.participants.map(lobbyForm)) });
      return;
    }
    const me = {
      socketId: socket.id, nickName: p.nickName, accountId: p.accountId, avatar: p.avatar, avatarIndex: -1,
      isNpc: false, ready: false,
    };
    let first = false;
    const out = await store.admit(p.roomName, (room) => {
      if (!room) return { changed: false, moveOn: true, reason: 'gone' };
      if (room.racing) return { changed: false, moveOn: true, reason: 'racing' };
      if (room.participants.length >= MAX_PARTICIPANTS) return { changed: false, moveOn: true, reason: 'full' };
      first = room.participants.length === 0;
      room.seats = (room.seats || 0) + 1;
      room.participants.push({ ...me, seat: room.seats });
      return { changed: true, list: room.participants.map(lobbyForm), room: JSON.parse(JSON.stringify(room)) };
    });
    if (!out.changed) {
      log.info({ nsp: NAMESPACE, sid: socket.id, room: p.roomName, reason: out.reason }, 'admission refused');
      socket.emit('pkCanJoin', { canJoin: 'false' });
      return;
    }
    if (first) await store.watchWaiting(out.id, Date.now());
    if (socket.data.pkRoom) await seats.leave(socket);
    seats.sit(socket, out.id, out.room);
    socket.emit('pkCanJoin', { canJoin: 'true' });
    socket.emit('currentRoomPlayerInfo', { data: JSON.stringify(out.list) });
    socket.to(roomKey(out.id)).emit('playerJoinRoom', lobbyForm(me));
    lobby.changed();
  }, log);

  // Add one pace rider to the waiting room.
  inRoom('giveOnePerson', roomSchema, async (p, seen) => {
    const out = await store.mutate(seen.id, (room) => {
      if (!isParticipant(room, socket.id) || !admits(room)) return { changed: false };
      return { changed: true, npc: addPaceRider(room, publicBase()) };
    });
    if (!out || !out.changed) return;
    socket.nsp.to(roomKey(seen.id)).emit('joinNpc', lobbyForm(out.npc));
    lobby.changed();
  });

  // Start: every member moves to the race scene, once. Only a full waiting room, or its owner with another
  // real rider present, starts: a lone idle member cannot close a room to everyone.
  inRoom('goPkScene', roomSchema, async (p, seen) => {
    const out = await store.mutate(seen.id, (room) => {
      if (!isParticipant(room, socket.id) || room.racing) return { changed: false };
      const full = room.participants.length >= MAX_PARTICIPANTS;
      if (!full && !(isOwner(room, socket.id) && realCount(room) >= 2)) return { changed: false };
      room.racing = true;
      room.race = (room.race || 0) + 1;
      return {
        changed: true, race: room.race, riders: realCount(room), paceRiders: room.participants.length - realCount(room),
      };
    });
    if (!out || !out.changed) return;
    log.info({
      nsp: NAMESPACE, room: p.roomName, instance: seen.id, race: out.race, riders: out.riders,
      paceRiders: out.paceRiders,
    }, 'race started');
    await store.forgetWaiting(seen.id);
    await store.watchRace(seen.id, out.race, Date.now());
    socket.nsp.to(roomKey(seen.id)).emit('goToPk', { roomName: nameOf(seen.id) });
    lobby.changed();
  });

  inRoom('leaveTheRoom', roomSchema, () => seats.leave(socket));

  // Registration for a scheduled race: accepted, nothing to answer.
  on(socket, 'enteredTheCompetition', (payload) => {
    check(payload, { accountId: 'accountId' });
  }, log);
}

module.exports = { createLobby, attachLobbyEvents };
