// Socket.IO 4.8 peer for the client tests and benchmarks. Listens on loopback only; prints
// "PORT <n>" once listening, then one line per connection, disconnect and received event
// (unless --quiet). Exits when its stdin closes, so it never outlives the test that started it.
//
//   node sio_server.js [--port N] [--ping-interval MS] [--ping-timeout MS]
//                      [--tls-cert FILE --tls-key FILE] [--recovery] [--quiet]
//
// --recovery turns on connection state recovery: every connection is greeted with "hello" {id, recovered}.
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const { Server } = require('socket.io');

const args = process.argv.slice(2);
function opt(name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
}
const quiet = args.includes('--quiet');
const recovery = args.includes('--recovery');
const port = Number(opt('--port', '0'));
const cert = opt('--tls-cert', null);
const key = opt('--tls-key', null);

const httpServer = cert
  ? https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) })
  : http.createServer();
const io = new Server(httpServer, {
  transports: ['websocket'],
  pingInterval: Number(opt('--ping-interval', '25000')),
  pingTimeout: Number(opt('--ping-timeout', '20000')),
  ...(recovery ? { connectionStateRecovery: { maxDisconnectionDuration: 60000 } } : {}),
});

function say(line) {
  if (!quiet) process.stdout.write(line + '\n');
}

function serve(socket) {
  const nsp = socket.nsp.name;
  say(`connection ${nsp}`);
  if (recovery) socket.emit('hello', { id: socket.id, recovered: socket.recovered });
  socket.on('disconnect', (reason) => say(`disconnect ${nsp} ${reason}`));
  socket.onAny((name, payload) => {
    say(`event ${nsp} ${name} ${JSON.stringify(payload === undefined ? null : payload)}`);
    switch (name) {
      case 'echo':
        socket.emit('echo', payload);
        break;
      case 'flood': // {count}: that many small "tick" events, numbered
        for (let i = 0; i < payload.count; ++i) socket.emit('tick', { i });
        socket.emit('flooded', { count: payload.count });
        break;
      case 'floodRaw': { // {count}: the same "tick" frames, encoded here and written corked straight
        // to the websocket, so the server's per-emit cost does not cap what a client can show
        const ws = socket.conn.transport.socket;
        const prefix = `42${nsp === '/' ? '' : nsp + ','}["tick",{"i":`;
        ws._socket.cork();
        for (let i = 0; i < payload.count; ++i) ws.send(`${prefix}${i}}]`);
        ws._socket.uncork();
        socket.emit('flooded', { count: payload.count });
        break;
      }
      case 'floodBig': // {count, size}: "big" events of a text member that long each
        for (let i = 0; i < payload.count; ++i) socket.emit('big', { i, text: 'x'.repeat(payload.size) });
        socket.emit('flooded', { count: payload.count });
        break;
      case 'sequence': // {count}: numbered events with varied names, to check order
        for (let i = 0; i < payload.count; ++i) socket.emit(i % 2 ? 'odd' : 'even', { i });
        break;
      case 'noArgs':
        socket.emit('bare');
        break;
      case 'dropTransport': // the connection breaks under the session, as when a node dies
        socket.conn.close();
        break;
      case 'kick': // server-side namespace disconnect
        socket.disconnect();
        break;
      default:
        break;
    }
  });
}

io.of('/').on('connection', serve);
io.of(/^\/sprite\/.+$/).on('connection', serve);
io.of('/refused').use((socket, next) => next(new Error('not allowed here')));

httpServer.listen(port, '127.0.0.1', () => {
  process.stdout.write(`PORT ${httpServer.address().port}\n`);
});
// Lines on stdin drive the server from a test: "emit <namespace> <event> <json payload>" sends
// the event to every client of that namespace; "raw <namespace> <frame>" writes the text frame
// as it stands to their websockets, for what a well-behaved server would never send.
let pending = '';
process.stdin.on('data', (chunk) => {
  pending += chunk;
  let nl;
  while ((nl = pending.indexOf('\n')) >= 0) {
    const line = pending.slice(0, nl);
    pending = pending.slice(nl + 1);
    const raw = /^raw (\S+) (.*)$/.exec(line);
    if (raw) {
      for (const socket of io.of(raw[1]).sockets.values()) socket.conn.transport.socket.send(raw[2]);
      say(`sent raw ${raw[1]}`);
      continue;
    }
    const m = /^emit (\S+) (\S+) (.*)$/.exec(line);
    if (!m) continue;
    try {
      io.of(m[1]).emit(m[2], JSON.parse(m[3]));
      say(`sent ${m[1]} ${m[2]}`);
    } catch (e) {
      say(`bad command ${line}: ${e.message}`);
    }
  }
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
