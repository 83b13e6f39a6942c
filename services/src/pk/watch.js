'use strict';
// What frees instances nobody uses, so that idle clients cannot hold seats: a race in which no real rider reports
// a speed of its own for the race idle time, and a waiting room that has not started within the waiting time
// (full of pace riders and nobody starting it, say). Every node sweeps the store's clocks: an instance goes on
// being watched when the node that opened it is gone, and its compare-and-set frees it once.
const { nameOf } = require('../rooms/pk-rooms');
const { NAMESPACE } = require('./room');

function createWatch({ store, seats, lobby, log, raceIdleMs, waitingMs, closing, shared }) {
  const free = (room) => {
    const members = room.participants.filter((p) => !p.isNpc).map((p) => p.socketId);
    return { changed: true, close: true, members };
  };

  async function freeIdleRaces(now) {
    for (const { id, race, at } of await store.idleRaces(now - raceIdleMs)) {
      const out = await store.mutate(id, (room) => (
        room && room.racing && room.race === race ? free(room) : { changed: false }));
      await store.forgetRace(id, race);
      if (!out || !out.changed) continue;
      log.info({
        nsp: NAMESPACE, room: nameOf(id), instance: id, race, riders: out.members.length,
        idleSeconds: Math.round((now - at) / 1000),
      }, 'race ended: freed without speed reports');
      seats.letGo(id, out.members);
      lobby.changed();
    }
  }

  async function freeStuckWaitingRooms(now) {
    for (const { id, at } of await store.idleWaiting(now - waitingMs)) {
      const out = await store.mutate(id, (room) => (room && !room.racing ? free(room) : { changed: false }));
      await store.forgetWaiting(id);
      if (!out || !out.changed) continue;
      log.info({
        nsp: NAMESPACE, room: nameOf(id), instance: id, riders: out.members.length,
        waitedSeconds: Math.round((now - at) / 1000),
      }, 'waiting room freed: not started in time');
      seats.letGo(id, out.members);
      lobby.changed();
    }
  }

  let sweeps = 0;
  async function sweep() {
    const now = Date.now();
    // Now and then, instances that never reached a clock (their node died right after opening them).
    if (shared && sweeps++ % 10 === 0) {
      for (const room of await store.live()) {
        if (room.racing) await store.watchRace(room.id, room.race, now);
        else if (room.participants.length) await store.watchWaiting(room.id, now);
      }
    }
    await freeIdleRaces(now);
    await freeStuckWaitingRooms(now);
  }

  // An idle race is found within a quarter of the idle time (at most a second) after it went idle.
  const everyMs = Math.max(10, Math.min(1000, raceIdleMs / 4, waitingMs / 4));
  let running = false;
  const timer = setInterval(() => {
    if (running || closing()) return;
    running = true;
    sweep()
      .catch((err) => log.error({ err, nsp: NAMESPACE }, 'watching races failed'))
      .finally(() => { running = false; });
  }, everyMs);

  return { everyMs, close: () => clearInterval(timer) };
}

module.exports = { createWatch };
