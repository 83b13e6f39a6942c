'use strict';
// Command-line options of bin/server.js.
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { normalizePublicUrl } = require('./public-url');
const { LEVELS } = require('./logger');

const USAGE = `usage: server.js [--port N] [--host ADDR] [--data DIR] [--transform-interval SECONDS] [--public-url URL]
                 [--max-connections-per-address N] [--max-rooms-per-address N] [--shard-size N]
                 [--race-idle-timeout SECONDS] [--waiting-room-timeout SECONDS] [--max-races N] [--max-unsent-kb N]
                 [--trusted-proxy ADDR]...
                 [--database URL] [--redis URL] [--node-id NAME] [--pk-rooms N] [--recovery-grace SECONDS]
                 [--log-level LEVEL]
  --port N                    port to listen on (default 8080; 0 picks a free port)
  --host ADDR                 address to listen on (default 127.0.0.1, loopback only)
  --data DIR                  folder of the record database (default: $XDG_DATA_HOME/ride-backend
                              or ~/.local/share/ride-backend)
  --transform-interval SECS   period of the free-ride position list (default 1.2)
  --public-url URL            address clients reach this service under, for the avatar pictures of pace
                              riders (default http://HOST:PORT of the listening address)
  --max-connections-per-address N
                              open Socket.IO connections one address may hold (default 512)
  --max-rooms-per-address N   free-ride rooms (shards) one address may be in, per endpoint (default 64)
  --shard-size N              riders per shard of a free-ride room (default 50)
  --race-idle-timeout SECS    a racing head-to-head room without speed reports for this long is freed
                              (default 60)
  --waiting-room-timeout SECS a head-to-head waiting room not started within this is freed (default 120)
  --max-races N               head-to-head race instances open at once, all rooms together (default 10000)
  --max-unsent-kb N           a connection with more output (KiB) waiting for its client is cut (default 2048)
  --trusted-proxy ADDR        a proxy whose X-Forwarded-For names the client (repeatable; default none)
  --database URL              keep the records in PostgreSQL (postgres://USER@HOST:PORT/DB) instead of the
                              SQLite file in --data (or the environment's RIDE_DATABASE_URL)
  --redis URL                 share rooms with the other nodes through Redis (redis://HOST:PORT)
  --node-id NAME              this node's name in the health answer and in Redis (default node-<pid>)
  --pk-rooms N                head-to-head rooms room1 to roomN (default 4, the lobby's four)
  --recovery-grace SECS       with --redis: how long the riders of a stopped node may come back through
                              another node with their places before they count as dropped (default 10)
  --log-level LEVEL           fatal, error, warn, info, debug, trace or silent (default info): JSON lines on stderr`;

function defaultDataDir(env = process.env) {
  const base = env.XDG_DATA_HOME && path.isAbsolute(env.XDG_DATA_HOME)
    ? env.XDG_DATA_HOME
    : path.join(os.homedir(), '.local', 'share');
  return path.join(base, 'ride-backend');
}

function wholeNumber(name, v, min, max) {
  if (!/^\d{1,9}$/.test(v) || Number(v) < min || Number(v) > max) throw new Error(`bad ${name}: ${v}`);
  return Number(v);
}

/** A time in seconds (a plain decimal from `min` to `max`) as whole milliseconds. */
function secondsAsMs(name, v, min, max) {
  const s = Number(v);
  if (!/^\d*\.?\d+$/.test(v) || !(s >= min && s <= max)) throw new Error(`bad ${name}: ${v}`);
  return Math.round(s * 1000);
}

/** Parse argv (without node and script). Returns options, or { help: true }; throws on a bad option. */
function parseOptions(argv, env = process.env) {
  const opts = {
    port: 8080, host: '127.0.0.1', dataDir: defaultDataDir(env), transformIntervalMs: 1200, trustedProxies: [],
    logLevel: 'info',
  };
  for (let i = 0; i < argv.length; i++) {
    let arg = argv[i];
    let value;
    const eq = arg.indexOf('=');
    if (arg.startsWith('--') && eq > 0) {
      value = arg.slice(eq + 1);
      arg = arg.slice(0, eq);
    }
    const next = () => {
      if (value !== undefined) return value;
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    switch (arg) {
      case '--port': {
        const v = next();
        if (!/^\d{1,5}$/.test(v) || Number(v) > 65535) throw new Error(`bad port: ${v}`);
        opts.port = Number(v);
        break;
      }
      case '--host': {
        const v = next();
        if (!v) throw new Error('bad host');
        opts.host = v;
        break;
      }
      case '--data': {
        const v = next();
        if (!v) throw new Error('bad data folder');
        opts.dataDir = path.resolve(v);
        break;
      }
      case '--transform-interval':
        opts.transformIntervalMs = secondsAsMs('interval', next(), 0.01, 3600);
        break;
      case '--database': {
        const v = next();
        if (!/^postgres(ql)?:\/\/[^\s]+$/i.test(v)) throw new Error('bad database address (postgres://...)');
        opts.database = v;
        break;
      }
      case '--redis': {
        const v = next();
        if (!/^rediss?:\/\/[^\s]+$/i.test(v)) throw new Error('bad Redis address (redis://...)');
        opts.redis = v;
        break;
      }
      case '--pk-rooms':
        opts.pkRooms = wholeNumber(arg, next(), 1, 1000);
        break;
      case '--recovery-grace':
        opts.recoveryGraceMs = secondsAsMs(arg, next(), 1, 3600);
        break;
      case '--node-id': {
        const v = next();
        if (!/^[A-Za-z0-9_.-]{1,64}$/.test(v)) throw new Error(`bad node id: ${v}`);
        opts.nodeId = v;
        break;
      }
      case '--public-url': {
        const v = next();
        opts.publicUrl = normalizePublicUrl(v);
        break;
      }
      case '--max-connections-per-address':
        opts.maxConnectionsPerAddress = wholeNumber(arg, next(), 1, 1e6);
        break;
      case '--max-rooms-per-address':
        opts.maxRoomsPerAddress = wholeNumber(arg, next(), 1, 1e6);
        break;
      case '--shard-size':
        opts.shardSize = wholeNumber(arg, next(), 1, 10000);
        break;
      case '--race-idle-timeout':
        opts.raceIdleMs = secondsAsMs(arg, next(), 1, 86400);
        break;
      case '--waiting-room-timeout':
        opts.waitingMs = secondsAsMs(arg, next(), 1, 86400);
        break;
      case '--max-unsent-kb':
        opts.maxUnsentBytes = wholeNumber(arg, next(), 16, 1e6) * 1024;
        break;
      case '--max-races':
        opts.maxRaces = wholeNumber(arg, next(), 1, 1e6);
        break;
      case '--trusted-proxy': {
        const v = next();
        if (!net.isIP(v)) throw new Error(`bad ${arg}: ${v}`);
        opts.trustedProxies.push(v);
        break;
      }
      case '--log-level': {
        const v = next();
        if (!LEVELS.includes(v)) throw new Error(`bad ${arg}: ${v} (one of ${LEVELS.join(', ')})`);
        opts.logLevel = v;
        break;
      }
      case '-h':
      case '--help':
        return { help: true };
      default:
        throw new Error(`unknown option: ${argv[i]}`);
    }
  }
  // The database address may carry a password: it can come from the environment instead of the command line,
  // where every user of the machine could read it.
  if (opts.database === undefined && env.RIDE_DATABASE_URL) {
    if (!/^postgres(ql)?:\/\/[^\s]+$/i.test(env.RIDE_DATABASE_URL)) throw new Error('bad RIDE_DATABASE_URL (postgres://...)');
    opts.database = env.RIDE_DATABASE_URL;
  }
  return opts;
}

module.exports = { parseOptions, defaultDataDir, USAGE };
