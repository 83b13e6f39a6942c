'use strict';
// Which instance each connection sits in: taking a seat, leaving it, and being let go when the instance is freed.
// A connection's own record (socket.data.pkRoom, its instance id) is only a hint; the store decides.
const { nameOf } = require('../rooms/pk-rooms');
const { NAMESPACE, roomKey, isParticipant } = require('./room');

const LET_GO = 'pk:letGo';

function createSeats({ nsp, store, registry, log, lobby }) {
  const forgetSeats = (id, members) => {
    for (const sid of members) {
      const member = nsp.sockets.get(sid);
      if (member && member.data.pkRoom === id) {
        member.data.pkRoom = null;
        member.data.pkSeen = null;
      }
    }
  };
  // The other nodes' members of an instance freed here forget their seat at once, so that none of them writes it
  // back should the store lose its state later.
  if (registry) nsp.on(LET_GO, (id, members) => Array.isArray(members) && forgetSeats(id, members));

  function note(socket, id) {
    if (!registry) return;
    registry.note(socket.id, 'pk', id)
      .catch((err) => log.error({ err, nsp: NAMESPACE, sid: socket.id }, 'seat bookkeeping failed'));
  }

  function forget(socket) {
    const id = socket.data.pkRoom;
    if (!id) return;
    socket.data.pkRoom = null;
    socket.data.pkSeen = null;
    socket.leave(roomKey(id));
  }

  /** Seat the connection in instance `id`, as the store has it (`room`: with the connection a participant). */
  function sit(socket, id, room) {
    socket.data.pkRoom = id;
    socket.data.pkSeen = room;
    socket.join(roomKey(id));
    note(socket, id);
  }

  /** The instance the socket sits in when its lobby name is `name` (and it was not let go meanwhile), or null. */
  async function memberRoom(socket, name) {
    const id = socket.data.pkRoom;
    if (!id || nameOf(id) !== name) return null;
    const room = await store.get(id);
    // Gone from the store without being closed: it lost its state, and this seat is written back shortly.
    if (room && room.absent) return null;
    // What this node last saw of its riders' instances: enough to write them back if the store loses them.
    if (isParticipant(room, socket.id)) {
      socket.data.pkSeen = room;
      return room;
    }
    // Written back by another node after the store lost its state, before this node wrote back its own riders:
    // the seat stays, and the instance is read again once this node's part is back.
    if (room && registry) {
      if (!(await registry.settled())) return null;
      if (socket.data.pkRoom !== id) return null;
      const again = await store.get(id);
      if (again && again.absent) return null;
      if (isParticipant(again, socket.id)) {
        socket.data.pkSeen = again;
        return again;
      }
    }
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

  /**
   * The connection leaves its instance (it asked, moved elsewhere or dropped); with `shared` false only this node
   * forgets it (another node has the rider now).
   */
  async function leave(socket, { shared = true } = {}) {
    const id = socket.data.pkRoom;
    if (!id) return;
    forget(socket);
    if (!shared) return;
    note(socket, null);
    await removeParticipant(id, socket.id);
    lobby.changed();
  }

  /** The members of a freed instance are let go: no members of it any more, nothing is sent to them. */
  function letGo(id, members) {
    forgetSeats(id, members);
    // Members on other nodes leave the Socket.IO room and forget their seat too.
    nsp.in(roomKey(id)).socketsLeave(roomKey(id));
    if (registry) nsp.serverSideEmit(LET_GO, id, members);
  }

  /**
   * Write back the instances this node's riders sit in after the store lost its state; resolves to how many.
   * Each node writes its own riders, with the pace riders and the race state as it last saw them.
   */
  async function restore() {
    const byInstance = new Map(); // id -> { seen, mine }
    for (const socket of nsp.sockets.values()) {
      const { pkRoom: id, pkSeen: seen } = socket.data;
      if (!id || !seen) continue;
      const entry = byInstance.get(id) || { seen, mine: [] };
      // The most advanced view of the instance wins: more seats handed out, or racing.
      if ((seen.seats || 0) > (entry.seen.seats || 0) || (seen.racing && !entry.seen.racing)) entry.seen = seen;
      entry.mine.push(socket.id);
      byInstance.set(id, entry);
    }
    const now = Date.now();
    for (const [id, { seen, mine }] of byInstance) {
      const room = await store.restore(id, seen, mine);
      if (!room) continue;
      if (room.racing) await store.watchRace(id, room.race, now);
      else await store.watchWaiting(id, now);
    }
    if (byInstance.size) lobby.changed();
    return byInstance.size;
  }

  return { sit, memberRoom, removeParticipant, leave, letGo, forget, restore };
}

module.exports = { createSeats };
