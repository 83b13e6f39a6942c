'use strict';
// Which instance each connection sits in: taking a seat, leaving it, and being let go when the instance is freed.
// A connection's own record (socket.data.pkRoom, its instance id) is only a hint; the store decides.
const { nameOf } = require('../rooms/pk-rooms');
const { NAMESPACE, roomKey, isParticipant } = require('./room');

function createSeats({ nsp, store, registry, log, lobby }) {
  function note(socket, id) {
    if (!registry) return;
    registry.note(socket.id, 'pk', id)
      .catch((err) => log.error({ err, nsp: NAMESPACE, sid: socket.id }, 'seat bookkeeping failed'));
  }

  function forget(socket) {
    const id = socket.data.pkRoom;
    if (!id) return;
    socket.data.pkRoom = null;
    socket.leave(roomKey(id));
  }

  /** Seat the connection in instance `id` (the store has it as a participant already). */
  function sit(socket, id) {
    socket.data.pkRoom = id;
    socket.join(roomKey(id));
    note(socket, id);
  }

  /** The instance the socket sits in when its lobby name is `name` (and it was not let go meanwhile), or null. */
  async function memberRoom(socket, name) {
    const id = socket.data.pkRoom;
    if (!id || nameOf(id) !== name) return null;
    const room = await store.get(id);
    if (isParticipant(room, socket.id)) return room;
    forget(socket);
    return null;
  }

  /** Take rider `sid` out of instance `id`: "playerLeaveRoom" to the others; closed with its last real rider. */
  async function removeParticipant(id, sid) {
    const out = await store.mutate(id, (room) => {
      if (!room) return null;
      const before = room.participants.length;
      room.participants = room.participants.filter((p) => p.socketId !== sid);
      if (room.participants.length === before) return { changed: false };
      if (room.participants.some((p) => !p.isNpc)) return { changed: true };
      return { changed: true, close: true, race: room.racing ? room.race : null };
    });
    if (!out || !out.changed) return;
    if (out.close && out.race) {
      log.info({ nsp: NAMESPACE, room: nameOf(id), instance: id, race: out.race }, 'race ended: its last rider left');
      await store.forgetRace(id, out.race);
    }
    nsp.to(roomKey(id)).emit('playerLeaveRoom', { socketId: sid });
  }

  /** The connection leaves its instance (it asked, moved elsewhere or dropped). */
  async function leave(socket) {
    const id = socket.data.pkRoom;
    if (!id) return;
    forget(socket);
    note(socket, null);
    await removeParticipant(id, socket.id);
    lobby.changed();
  }

  /** The members of a freed instance are let go: no members of it any more, nothing is sent to them. */
  function letGo(id, members) {
    for (const sid of members) {
      const member = nsp.sockets.get(sid);
      if (member && member.data.pkRoom === id) member.data.pkRoom = null;
    }
    // Members on other nodes leave the Socket.IO room too; their own record is checked on their next event.
    nsp.in(roomKey(id)).socketsLeave(roomKey(id));
  }

  return { sit, memberRoom, removeParticipant, leave, letGo, forget };
}

module.exports = { createSeats };
