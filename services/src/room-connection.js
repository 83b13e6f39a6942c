'use strict';
// What every room connection has, whatever its namespace: its event budget, its log lines (one as it opens, one
// as it closes) and, in a cluster, its record in the node registry, so that another node can let its rider go
// when this node dies.
const { inTurn, attachBudget } = require('./guard');

/**
 * Set up `socket`: `leave()` runs when it drops (after its earlier events), then its record goes. A node that
 * stops on purpose keeps its riders' places: they come back through another node. `address` is the client's
 * address as the per-address bounds count it. Returns the record of a connection recovered from a node that
 * stopped (its places), or null.
 */
function attachRoomConnection(socket, { registry, closing, leave, log, address }) {
  const recovered = (socket.recovered && socket.data.recovered) || null;
  const nsp = socket.nsp.name;
  const opened = Date.now();
  attachBudget(socket);
  log.info({ nsp, sid: socket.id, address, recovered: !!recovered }, 'connected');
  if (registry && !recovered) {
    registry.register(socket).catch((err) => log.error({ err, nsp, sid: socket.id }, 'registering the connection failed'));
  }
  socket.on('disconnect', (reason) => {
    const turn = socket.data.turn;
    log.info({
      nsp, sid: socket.id, reason, seconds: Math.round((Date.now() - opened) / 1000),
      ...(turn && turn.dropped ? { eventsDropped: turn.dropped } : {}),
    }, 'disconnected');
    if (registry && closing()) return;
    inTurn(socket, 'disconnect', async () => {
      await leave();
      if (registry) await registry.unregister(socket.id);
    }, log);
  });
  return recovered;
}

module.exports = { attachRoomConnection };
