'use strict';
// The race of one instance: its participants, the ready handshake, the owner's start and the speed relay.
const { FIELDS } = require('../validate');
const { nameOf } = require('../rooms/pk-rooms');
const { NAMESPACE, str, roomKey, isOwner } = require('./room');

/** The race events of one connection. */
function attachRaceEvents(socket, { store, log, inRoom }) {
  const raceSchema = { '?socketId': 'socketId', roomName: 'roomName' };

  inRoom('roomUsers', raceSchema, (p, room) => {
    const data = room.participants.map((x) => ({
      socketId: x.socketId, isNpc: str(x.isNpc), nickName: x.nickName, accountId: x.accountId, avatar: x.avatar,
    }));
    socket.emit('pkRoomUsersInfo', { data: JSON.stringify(data) });
  });

  inRoom('obtainPKRoomPlayersInfo', raceSchema, (p, room) => {
    const data = room.participants.map((x) => ({ socketId: x.socketId, isReady: str(x.ready) }));
    socket.emit('pkRoomPlayerUsersInfo', { data: JSON.stringify(data) });
  });

  inRoom('imReady', raceSchema, async (p, seen) => {
    await store.mutate(seen.id, (room) => {
      const me = room && room.participants.find((x) => x.socketId === socket.id);
      if (!me || me.ready) return { changed: false };
      me.ready = true;
      return { changed: true };
    });
  });

  // The room owner (first real participant) starts the race: "gameBegin" to every member, once per race.
  inRoom('PKBegin', raceSchema, async (p, seen) => {
    const out = await store.mutate(seen.id, (room) => {
      if (!room || !room.racing || room.begun || !isOwner(room, socket.id)) return { changed: false };
      room.begun = true;
      return { changed: true };
    });
    if (!out || !out.changed) return;
    log.info({ nsp: NAMESPACE, room: nameOf(seen.id), instance: seen.id, race: seen.race }, 'race begun');
    socket.nsp.to(roomKey(seen.id)).emit('gameBegin', { roomName: nameOf(seen.id) });
  });

  // Speed report of the sender's own rider, or, from the room's owner only, of a pace rider of the room: the
  // owner's module alone draws pace-rider speeds. Only a real rider's own speed keeps the race from going idle:
  // an owner's module sends pace speeds whether or not anyone rides.
  inRoom('npcSpeed', {
    socketId: 'socketId', '?accountId': 'accountId', speed: 'speed', roomName: 'roomName', isNpc: FIELDS.isNpc,
  }, (p, room) => {
    const target = room.participants.find((x) => x.socketId === p.socketId);
    if (!target || target.isNpc !== p.isNpc) return;
    if (!target.isNpc && target.socketId !== socket.id) return;
    if (target.isNpc && !isOwner(room, socket.id)) return;
    if (!target.isNpc) store.noteReport(room.id, room.race, Date.now());
    socket.nsp.to(roomKey(room.id)).emit('changeNpcSpeed', {
      socketId: target.socketId,
      accountId: target.accountId,
      speed: p.speed,
      roomName: nameOf(room.id),
      isNpc: str(target.isNpc),
    });
  });
}

module.exports = { attachRaceEvents };
