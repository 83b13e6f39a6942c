'use strict';
// Head-to-head ("PK") namespace "/sprite/PKRoom": the lobby's rooms, each a queue of race instances, with their
// waiting rooms, pace riders, the ready handshake and the speed relay. The instances live in a store (this
// process, or Redis for a cluster); each part below owns one concern:
//   lobby.js   the room list, admission, pace riders, the start, leaving
//   race.js    the race's participants, readiness, the owner's begin, speeds
//   seats.js   which instance each connection sits in
//   watch.js   freeing idle races and waiting rooms that never start
const { check } = require('../validate');
const { on, inTurn } = require('../guard');
const { attachRoomConnection } = require('../room-connection');
const { createMemoryPkRooms, createRedisPkRooms } = require('../rooms/pk-rooms');
const { createLobby, attachLobbyEvents } = require('./lobby');
const { attachRaceEvents } = require('./race');
const { createSeats } = require('./seats');
const { createWatch } = require('./watch');
const { NAMESPACE, ROOM_NAMES, MAX_PARTICIPANTS, MAX_ROOMS, roomKey, roomNames, isParticipant } = require('./room');

const DEFAULT_WAITING_MS = 120 * 1000;
const DEFAULT_MAX_INSTANCES = 10000;

/**
 * Options: log, publicBase() (the address pictures are served under), raceIdleMs, waitingMs (a waiting room not
 * started within this is freed), pkRooms (how many lobby rooms), maxInstances (race instances open at once, all
 * rooms together), shared (the cluster's Redis link; rooms in this process without it), closing() (true while
 * the node stops), addressOf(socket) (the client's address, for the log).
 */
function attachPk(io, {
  log, publicBase, raceIdleMs = 60 * 1000, waitingMs = DEFAULT_WAITING_MS, pkRooms,
  maxInstances = DEFAULT_MAX_INSTANCES, shared = null, closing = () => false,
  addressOf = (socket) => socket.handshake.address,
}) {
  const nsp = io.of(NAMESPACE);
  const names = roomNames(pkRooms);
  const sweepMs = Math.max(10, Math.min(1000, raceIdleMs / 4, waitingMs / 4));
  const store = shared
    ? createRedisPkRooms(names, {
      redis: shared.client, prefix: shared.keyPrefix, reportEveryMs: sweepMs, maxInstances,
    })
    : createMemoryPkRooms(names, { maxInstances });
  const registry = shared ? shared.registry : null;
  const lobby = createLobby({ nsp, store, shared, log });
  const seats = createSeats({ nsp, store, registry, log, lobby });
  const watch = createWatch({ store, seats, lobby, log, raceIdleMs, waitingMs, closing, shared });

  // A rider held by a node that stopped and never came back: it drops, as far as its room can tell.
  if (registry) {
    registry.onRestore(() => seats.restore());
    registry.onDrop(NAMESPACE, async (sid, rec) => {
      if (!rec.pk) return;
      await seats.removeParticipant(rec.pk, sid);
      lobby.changed();
    });
  }

  nsp.on('connection', (socket) => {
    socket.data.pkRoom = null;
    const recovered = attachRoomConnection(socket, {
      registry, closing, leave: (how) => seats.leave(socket, how), log, address: addressOf(socket),
    });
    // Everything below waits for the connection to be set up, a recovered one with its seat.
    inTurn(socket, 'connection', async () => {
      const room = recovered && recovered.pk ? await store.get(recovered.pk) : null;
      if (isParticipant(room, socket.id)) {
        socket.data.pkRoom = recovered.pk;
        socket.data.pkSeen = room;
        socket.join(roomKey(recovered.pk));
      }
      socket.emit('socketId', { socketId: socket.id });
      socket.emit('pkRoomInfo', await lobby.roomInfo());
    }, log);

    /**
     * `handler(p, room)` for an event about the sender's own room: it runs only when the payload fits `schema`
     * (a "roomName" among its members) and the sender sits in an instance of that room as it stands.
     */
    const inRoom = (event, schema, handler) => on(socket, event, async (payload) => {
      const p = check(payload, schema);
      const room = p && await seats.memberRoom(socket, p.roomName);
      if (room) await handler(p, room);
    }, log);

    attachLobbyEvents(socket, { store, seats, lobby, log, publicBase, inRoom });
    attachRaceEvents(socket, { store, log, inRoom });
    // Free-ride start request: never answered on this endpoint.
    on(socket, 'requstStart', () => {}, log);
  });

  return {
    namespace: nsp,
    store,
    close() {
      watch.close();
      lobby.close();
    },
  };
}

module.exports = { attachPk, roomNames, NAMESPACE, ROOM_NAMES, MAX_PARTICIPANTS, MAX_ROOMS };
