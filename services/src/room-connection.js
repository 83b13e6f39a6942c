'use strict';
// What every room connection has, whatever its namespace: its event budget, its log lines (one as it opens, one
// as it closes) and, in a cluster, its record in the node registry, so that another node can let its rider go
// when this node dies.
const { inTurn, attachBudget } = require('./guard');

/**
 * Set up `socket`: `leave({ shared })` runs when it drops (after its earlier events), then its record goes;
 * `shared` is false when another node took the rider over, so that only what this node keeps of it goes. A node
 * that stops on purpose keeps its riders' places: they come back through another node. A connection this node
 * lets go because the others took it over (socket.data.takenOver) leaves nothing shared either. `address` is
 * the client's address as the per-address bounds count it. Returns the record of a connection recovered from a
 * node that stopped (its places), or null.
 */
function attachRoomConnection(socket, { registry, closing, leave, log, address }) {
  const recovered = (socket.recovered && socket.data.recovered) || null;
  const nsp = socket.nsp.name;
  const opened = Date.now();
  attachBudget(socket);
  log.info({ nsp, sid: socket.id, address, recovered: !!recovered }, 'connected');
  if (registry && !recovered) {
    registry.register(socket)
      .catch((err) => log.error({ err, nsp, sid: socket.id }, 'registering the connection failed'));
  }
  socket.on('disconnect', (reason) => {
    const turn = socket.data.turn;
    log.info({
      nsp, sid: socket.id, reason, seconds: Math.round((Date.now() - opened) / 1000),
      ...(turn && turn.dropped ? { eventsDropped: turn.dropped } : {}),
    }, 'disconnected');
    if (registry && closing()) return;
    inTurn(socket, 'disconnect', async () => {
      // A rider another node has taken over (it came back there, or was let go while this node did not beat) is
      // no longer this node's to take out of its rooms: only this node's own record of it goes.
      const mine = !registry || (!socket.data.takenOver && await registry.holds(socket.id));
      await leave({ shared: mine });
      if (registry && mine) await registry.unregister(socket.id);
      else if (registry) registry.forget(socket.id);
    }, log);
  });
  return recovered;
}

module.exports = { attachRoomConnection };
