'use strict';
// Command-line options of bin/server.js.
const os = require('node:os');
const path = require('node:path');

const USAGE = `usage: server.js [--port N] [--host ADDR] [--data DIR] [--transform-interval SECONDS]
                 [--database URL] [--redis URL] [--node-id NAME]
  --port N                    port to listen on (default 8080; 0 picks a free port)
  --host ADDR                 address to listen on (default 127.0.0.1, loopback only)
  --data DIR                  folder of the record database (default: $XDG_DATA_HOME/ride-backend
                              or ~/.local/share/ride-backend)
  --transform-interval SECS   period of the free-ride position list (default 1.2)
  --database URL              keep the records in PostgreSQL (postgres://USER@HOST:PORT/DB) instead of the
                              SQLite file in --data
  --redis URL                 share rooms with the other nodes through Redis (redis://HOST:PORT)
  --node-id NAME              this node's name in the health answer and in Redis (default node-<pid>)`;

function defaultDataDir(env = process.env) {
  const base = env.XDG_DATA_HOME && path.isAbsolute(env.XDG_DATA_HOME)
    ? env.XDG_DATA_HOME
    : path.join(os.homedir(), '.local', 'share');
  return path.join(base, 'ride-backend');
}

/** Parse argv (without node and script). Returns options, or { help: true }; throws on a bad option. */
function parseOptions(argv, env = process.env) {
  const opts = { port: 8080, host: '127.0.0.1', dataDir: defaultDataDir(env), transformIntervalMs: 1200 };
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
      case '--transform-interval': {
        const v = next();
        const s = Number(v);
        if (!/^\d*\.?\d+$/.test(v) || !(s >= 0.01 && s <= 3600)) throw new Error(`bad interval: ${v}`);
        opts.transformIntervalMs = Math.round(s * 1000);
        break;
      }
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
      case '--node-id': {
        const v = next();
        if (!/^[A-Za-z0-9_.-]{1,64}$/.test(v)) throw new Error(`bad node id: ${v}`);
        opts.nodeId = v;
        break;
      }
      case '-h':
      case '--help':
        return { help: true };
      default:
        throw new Error(`unknown option: ${argv[i]}`);
    }
  }
  return opts;
}

module.exports = { parseOptions, defaultDataDir, USAGE };
