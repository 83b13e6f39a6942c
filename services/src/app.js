'use strict';
// The service as a module: one HTTP server for the web routes, the avatar pictures and the three
// Socket.IO namespaces.
const http = require('node:http');
const { Server } = require('socket.io');
const { openRecordStore } = require('./record-store');
const { createHealth } = require('./health');
const { connectRedis } = require('./redis-link');
const { createWebHandler } = require('./web');
const { createNodeRoutes } = require('./node-routes');
const { createLogger } = require('./logger');
const { throttleErrors } = require('./log-throttle');
const { boundUnsentOutput } = require('./output-bound');
const { watchRecords } = require('./records-availability');
const { attachPk } = require('./pk');
const { attachFreeRide, NAMESPACES, DEFAULT_SHARD_SIZE, DEFAULT_MAX_ROOMS_PER_ADDRESS } = require('./freeride');
const { createConnectionLimit } = require('./connection-limit');
const { addressKeyExact } = require('./address');
const { normalizePublicUrl, defaultPublicUrl, formatHost } = require('./public-url');

const DEFAULT_TRANSFORM_INTERVAL_MS = 1200;
// High enough for a test run's many ride processes and bots on one loopback address.
const DEFAULT_MAX_CONNECTIONS_PER_ADDRESS = 512;
const DEFAULT_RACE_IDLE_MS = 60 * 1000;
// The module adds a pace rider about every 6 s and starts from five: a waiting room is full and started well
// within this.
const DEFAULT_WAITING_MS = 120 * 1000;
const DEFAULT_MAX_RACES = 10000;
// A rider receives a position list of ~20 KB a second at most: this is over a minute of them.
const DEFAULT_MAX_UNSENT_BYTES = 2 * 1024 * 1024;

/**
 * Start the service. Options: port (0 picks a free one), host, dataDir, transformIntervalMs, log (a logger of
 * logger.js; else one on stderr at `logLevel`, default "info"), publicUrl (the
 * address clients reach this service under, for the pictures it hands out; default the listening address), and
 * the bounds: maxConnectionsPerAddress, maxRoomsPerAddress (free-ride shards per address and namespace),
 * shardSize (riders per free-ride shard), raceIdleMs (a racing head-to-head room without speed reports for
 * that long is freed), waitingMs (a waiting room not started within this is freed), maxRaces (head-to-head
 * instances open at once, beyond the filling one of each lobby room), maxUnsentBytes (a connection with more
 * output waiting for its client is cut), trustedProxies (addresses whose X-Forwarded-For names the client),
 * uploadLimits (the sport record upload's bounds, see upload-gate.js).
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
  waitingMs = DEFAULT_WAITING_MS,
  maxRaces = DEFAULT_MAX_RACES,
  maxUnsentBytes = DEFAULT_MAX_UNSENT_BYTES,
  trustedProxies = [],
  uploadLimits,
  logLevel = 'info',
  log = createLogger({ level: logLevel, base: { node: nodeId } }),
} = {}) {
  if (!dataDir && !database) throw new Error('dataDir is required');
  if (!(transformIntervalMs > 0)) throw new Error('transformIntervalMs must be positive');
  const configuredPublicUrl = publicUrl === undefined ? null : normalizePublicUrl(publicUrl);
  for (const [name, v] of Object.entries({
    maxConnectionsPerAddress, maxRoomsPerAddress, shardSize, raceIdleMs, waitingMs, maxRaces, maxUnsentBytes,
  })) {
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
  // A database server may go away for a while (an embedded file cannot): then its records answer 503.
  const watched = database ? watchRecords(storage, { log }) : null;
  const web = createWebHandler({
    storage: watched ? watched.records : storage, log, addressOf: limit.keyOf, uploadLimits,
  });
  const server = http.createServer(createNodeRoutes({
    health: () => health(), next: web, log, recordsAway: watched ? watched.away : () => false,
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
  const unsent = boundUnsentOutput({ engine: io.engine, maxBytes: maxUnsentBytes, log });
  const addressOf = (socket) => limit.keyOf(socket.request);
  let boundPort = port;
  const publicBase = () => configuredPublicUrl || defaultPublicUrl(host, boundPort);
  // Every rider's events fail alike while a store is away: one line per kind and window, not one per event.
  const roomLog = throttleErrors(log);
  const pk = attachPk(io, {
    log: roomLog, publicBase, raceIdleMs, waitingMs, maxInstances: maxRaces, pkRooms, shared, closing: closingNow,
    addressOf,
  });
  const freeRides = NAMESPACES.map((path) => attachFreeRide(io, path, {
    log: roomLog, transformIntervalMs, shardSize, maxRoomsPerAddress, addressOf, shared, closing: closingNow,
  }));
  // The others took this node over while it did not beat (frozen past its lease): its riders were let go or came
  // back elsewhere, so its connections go too, and their clients reconnect to a node the others can see.
  if (shared) {
    shared.registry.onTakenOver(() => {
      for (const a of [pk, ...freeRides]) {
        for (const socket of a.namespace.sockets.values()) socket.data.takenOver = true;
        a.namespace.local.disconnectSockets(true);
      }
    });
  }
  const connections = () => Object.fromEntries([pk, ...freeRides]
    .map((a) => [a.namespace.name, a.namespace.sockets.size]));
  health = createHealth({ node: nodeId, checks, connections, serving: () => !stopping });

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
    unsent.close();
    freeRides.forEach((f) => f.close());
    io.close();
    await storage.close();
    if (shared) await shared.close();
    throw err;
  }
  boundPort = server.address().port;
  server.on('error', (err) => log.error({ err }, 'server error'));
  log.info({ port: boundPort, host, redis: !!shared, database: database ? 'postgres' : 'sqlite' }, 'listening');

  let closing = null;
  function close() {
    if (closing) return closing;
    closing = (async () => {
      stopping = true;
      // One node of a cluster stopping leaves the rooms to the others; the whole cluster stopping closes them.
      const roomsClose = !shared || await shared.clusterClosing().catch((err) => {
        log.error({ err }, 'cannot tell whether the cluster stops; the rooms go on');
        return false;
      });
      log.info({ roomsClose }, 'stopping');
      if (roomsClose) {
        for (const f of freeRides) {
          try { f.announceClose(); } catch (err) { log.error({ err }, 'raceWillClose failed'); }
        }
      }
      // Let the notices reach the wire before the connections go.
      await new Promise((r) => setTimeout(r, 100));
      freeRides.forEach((f) => f.close());
      pk.close();
      unsent.close();
      if (watched) watched.close();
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
