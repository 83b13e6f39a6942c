'use strict';
// What every room connection has, whatever its namespace: its event budget and, in a cluster, its record in the
// node registry, so that another node can let its rider go when this node dies.
const { inTurn, attachBudget } = require('./guard');

/**
 * Set up `socket` of namespace `what`: `leave()` runs when it drops (after its earlier events), then its record
 * goes. A node that stops on purpose keeps its riders' places: they come back through another node. Returns the
 * record of a connection recovered from a node that stopped (its places), or null.
 */
function attachRoomConnection(socket, { registry, closing, leave, log, what }) {
  const recovered = (socket.recovered && socket.data.recovered) || null;
  attachBudget(socket);
  if (registry && !recovered) registry.register(socket).catch((err) => log(`${what} bookkeeping failed: ${err.message}`));
  socket.on('disconnect', () => {
    if (registry && closing()) return;
    inTurn(socket, 'disconnect', async () => {
      await leave();
      if (registry) await registry.unregister(socket.id);
    }, log);
  });
  return recovered;
}

module.exports = { attachRoomConnection };
