'use strict';
// The service as a module: one HTTP server for the web routes, the avatar pictures and the three
// Socket.IO namespaces.
const http = require('node:http');
const { Server } = require('socket.io');
const { openRecordStore } = require('./record-store');
const { createHealth } = require('./health');
const { connectRedis } = require('./redis-link');
const { createWebHandler } = require('./web');
const { attachPk } = require('./pk');
const { attachFreeRide, NAMESPACES, DEFAULT_SHARD_SIZE, DEFAULT_MAX_ROOMS_PER_ADDRESS } = require('./freeride');
const { createConnectionLimit } = require('./connection-limit');
const { addressKeyExact } = require('./address');
const { normalizePublicUrl, defaultPublicUrl, formatHost } = require('./public-url');

const DEFAULT_TRANSFORM_INTERVAL_MS = 1200;
// High enough for a test run's many ride processes and bots on one loopback address.
const DEFAULT_MAX_CONNECTIONS_PER_ADDRESS = 512;
const DEFAULT_RACE_IDLE_MS = 60 * 1000;

/**
 * Start the service. Options: port (0 picks a free one), host, dataDir, transformIntervalMs, log, publicUrl (the
 * address clients reach this service under, for the pictures it hands out; default the listening address), and
 * the bounds: maxConnectionsPerAddress, maxRoomsPerAddress (free-ride shards per address and namespace),
 * shardSize (riders per free-ride shard), raceIdleMs (a racing head-to-head room without speed reports for
 * that long is freed), trustedProxies (addresses whose X-Forwarded-For names the client), uploadLimits (the
 * sport record upload's bounds, see upload-gate.js).
 * Resolves to { port, host, url, close() }; close() tells free-ride clients "raceWillClose", closes every
 * connection and the database.
 */
async function startServer({
  port = 8080,
  host = '127.0.0.1',
  dataDir,
  database,
  redis,
  pkRooms,
  recoveryGraceMs,
  nodeId = `node-${process.pid}`,
  transformIntervalMs = DEFAULT_TRANSFORM_INTERVAL_MS,
  publicUrl,
  maxConnectionsPerAddress = DEFAULT_MAX_CONNECTIONS_PER_ADDRESS,
  maxRoomsPerAddress = DEFAULT_MAX_ROOMS_PER_ADDRESS,
  shardSize = DEFAULT_SHARD_SIZE,
  raceIdleMs = DEFAULT_RACE_IDLE_MS,
  trustedProxies = [],
  uploadLimits,
  log = (msg) => process.stderr.write(`${new Date().toISOString()} ${msg}\n`),
} = {}) {
  if (!dataDir && !database) throw new Error('dataDir is required');
  if (!(transformIntervalMs > 0)) throw new Error('transformIntervalMs must be positive');
  const configuredPublicUrl = publicUrl === undefined ? null : normalizePublicUrl(publicUrl);
  for (const [name, v] of Object.entries({ maxConnectionsPerAddress, maxRoomsPerAddress, shardSize, raceIdleMs })) {
    if (!(Number.isSafeInteger(v) && v > 0)) throw new Error(`${name} must be a positive whole number`);
  }
  const limit = createConnectionLimit({
    maxPerAddress: maxConnectionsPerAddress,
    trustedProxies: new Set(trustedProxies.map(addressKeyExact)),
    log,
  });
  const storage = await openRecordStore({ dataDir, database, log });
  let shared = null;
  try {
    shared = redis ? await connectRedis(redis, { log, nodeId, graceMs: recoveryGraceMs }) : null;
  } catch (err) {
    await storage.close();
    throw err;
  }
  const checks = { records: () => storage.ping() };
  if (shared) checks.redis = () => shared.ping();
  // The health answer counts the connections of the namespaces, which are attached to the server made here.
  let health = null;
  const server = http.createServer(createWebHandler({
    storage, log, health: () => health(), addressOf: limit.keyOf, uploadLimits,
  }));
  server.headersTimeout = 20000;
  server.requestTimeout = 30000;
  const io = new Server(server, {
    serveClient: false,
    maxHttpBufferSize: 16 * 1024,
    cors: undefined,
    allowRequest: limit.allowRequest,
    // In a cluster a rider whose node stops comes back through another one with its id and its places.
    ...(shared ? {
      adapter: shared.adapter,
      connectionStateRecovery: { maxDisconnectionDuration: shared.registry.graceMs, skipMiddlewares: true },
    } : {}),
  });
  let stopping = false;
  const closingNow = () => stopping;
  io.engine.on('connection', (engineSocket) => limit.track(engineSocket));
  const addressOf = (socket) => limit.keyOf(socket.request);
  let boundPort = port;
  const publicBase = () => configuredPublicUrl || defaultPublicUrl(host, boundPort);
  const pk = attachPk(io, { log, publicBase, raceIdleMs, pkRooms, shared, closing: closingNow });
  const freeRides = NAMESPACES.map((path) => attachFreeRide(io, path, {
    log, transformIntervalMs, shardSize, maxRoomsPerAddress, addressOf, shared, closing: closingNow,
  }));
  const connections = () => Object.fromEntries([pk, ...freeRides].map((a) => [a.namespace.name, a.namespace.sockets.size]));
  health = createHealth({ node: nodeId, checks, connections });

  try {
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(port, host, () => {
        server.off('error', reject);
        resolve();
      });
    });
  } catch (err) {
    health.close();
    freeRides.forEach((f) => f.close());
    io.close();
    await storage.close();
    if (shared) await shared.close();
    throw err;
  }
  boundPort = server.address().port;
  server.on('error', (err) => log(`server error: ${err && err.stack ? err.stack : err}`));

  let closing = null;
  function close() {
    if (closing) return closing;
    closing = (async () => {
      stopping = true;
      for (const f of freeRides) {
        try { f.announceClose(); } catch (err) { log(`raceWillClose failed: ${err}`); }
      }
      // Let the notices reach the wire before the connections go.
      await new Promise((r) => setTimeout(r, 100));
      freeRides.forEach((f) => f.close());
      pk.close();
      const closed = new Promise((r) => io.close(() => r()));
      server.closeAllConnections();
      await closed;
      await storage.close();
      if (shared) await shared.close();
      health.close();
    })();
    return closing;
  }

  return {
    port: boundPort,
    host,
    url: `http://${formatHost(host)}:${boundPort}`,
    io,
    storage,
    close,
  };
}

module.exports = {
  startServer, DEFAULT_TRANSFORM_INTERVAL_MS, DEFAULT_MAX_CONNECTIONS_PER_ADDRESS, DEFAULT_RACE_IDLE_MS,
};
