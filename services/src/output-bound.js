'use strict';
// A client that stops reading keeps everything sent to it in this process (and the kernel's send queue) for as
// long as its connection lives: a few such clients hold the node's memory. Every second, each connection whose
// unsent output passes the bound is cut at once; its client reconnects and recovers like after any drop.

const CHECK_EVERY_MS = 1000;

const size = (data) => (typeof data === 'string' ? data.length : (data && (data.byteLength || data.length)) || 0);

/** Bytes waiting to go out on an Engine.IO connection: packets not yet handed to the socket and what it buffers. */
function unsentBytes(conn) {
  let n = 0;
  for (const packet of conn.writeBuffer || []) n += size(packet.data);
  const ws = conn.transport && conn.transport.socket;
  if (ws && typeof ws.bufferedAmount === 'number') n += ws.bufferedAmount;
  return n;
}

/** Watch the connections of Engine.IO server `engine`; `close()` stops watching. */
function boundUnsentOutput({ engine, maxBytes, log }) {
  const timer = setInterval(() => {
    for (const conn of Object.values(engine.clients)) {
      const unsent = unsentBytes(conn);
      if (unsent <= maxBytes) continue;
      log.warn({ conn: conn.id, address: conn.remoteAddress, unsent, maxBytes },
        'connection cut: its client does not read what it is sent');
      const ws = conn.transport && conn.transport.socket;
      conn.close(true);
      // A websocket's closing handshake would wait on the client that does not read: cut the connection now.
      if (ws && typeof ws.terminate === 'function') ws.terminate();
    }
  }, CHECK_EVERY_MS);
  timer.unref();
  return { close: () => clearInterval(timer) };
}

module.exports = { boundUnsentOutput, unsentBytes };
