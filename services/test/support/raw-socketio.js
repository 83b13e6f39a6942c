'use strict';
// A Socket.IO client written by hand on a bare TCP socket: it can do what a real client never does, stop reading
// what it is sent while it goes on sending.
const crypto = require('node:crypto');
const net = require('node:net');

/** A masked websocket text frame, as a client must send it. */
function textFrame(text) {
  const payload = Buffer.from(text);
  const mask = crypto.randomBytes(4);
  const len = payload.length;
  const head = len < 126 ? Buffer.from([0x81, 0x80 | len])
    : len < 65536 ? Buffer.from([0x81, 0x80 | 126, len >> 8, len & 255])
      : null;
  if (!head) throw new Error('frame too large for this client');
  const body = Buffer.alloc(len);
  for (let i = 0; i < len; i++) body[i] = payload[i] ^ mask[i % 4];
  return Buffer.concat([head, mask, body]);
}

/**
 * Connect to namespace `nsp` of the server at `port` over a websocket; resolves once the namespace has accepted
 * the connection (events sent before would be dropped), to { socket, emit(event, payload), stopReading(),
 * readToEnd(ms) }.
 */
function rawClient(port, nsp) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ port, host: '127.0.0.1' });
    const key = crypto.randomBytes(16).toString('base64');
    let head = Buffer.alloc(0);
    socket.once('error', reject);
    socket.on('connect', () => {
      socket.write(`GET /socket.io/?EIO=4&transport=websocket HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`
        + `Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`);
    });
    let upgraded = false;
    const onData = (d) => {
      head = Buffer.concat([head, d]);
      if (!upgraded) {
        if (head.indexOf('\r\n\r\n') < 0) return;
        if (!/^HTTP\/1\.1 101/.test(head.toString('latin1'))) {
          socket.off('data', onData);
          reject(new Error(`no upgrade: ${head.toString('latin1').split('\r\n')[0]}`));
          return;
        }
        upgraded = true;
        socket.write(textFrame(`40${nsp},`));
      }
      // The server's frames are not masked: its acceptance can be found as it is.
      if (head.indexOf(`40${nsp},{`) < 0) return;
      socket.off('data', onData);
      const emit = (event, payload) => socket.write(textFrame(`42${nsp},${JSON.stringify([event, payload])}`));
      resolve({
        socket,
        emit,
        stopReading: () => socket.pause(),
        /** Read again; resolves to true once the server has closed the connection, false after `ms`. */
        readToEnd(ms) {
          return new Promise((done) => {
            const timer = setTimeout(() => done(false), ms);
            socket.on('data', () => {});
            socket.once('close', () => { clearTimeout(timer); done(true); });
            socket.once('end', () => { clearTimeout(timer); done(true); });
            socket.resume();
          });
        },
      });
    };
    socket.on('data', onData);
  });
}

module.exports = { rawClient, textFrame };
