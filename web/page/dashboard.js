// The floor board: one tile per controller, kept current over the /live WebSocket, each with
// a timeline of the last 24 h (fetched once per tile, then fed with the intervals as they end).
// Every text from a controller or a user goes in as text (textContent), never as markup.
"use strict";

import { arrange, drawStrip, groupFromAddress, keepSortInAddress, orderKeys, sortFromAddress } from "./board.js";
import { watchView } from "./views.js";
import { alarmRaised, drawClock, layoutWall, leaveWall, pageDue, setUpWall, turnPage } from "./wall.js";
import { KINDS, clockText, kindOf } from "./format.js";
import { addInterval, clock, draw, drawTimeline, drawTimes, loadTimeline, makeTile, serverNow, shiftFigures, shiftText }
  from "./tile.js";

const tiles = new Map(); // key -> {entry, received, parts}
let socket = null;
let lastMessage = 0;
let retryMs = 1000;
let nextSeq = 0; // the order first seen: the command line's
let sort = sortFromAddress();
let view = "board";

// The machines on this board: all, or those of the group the address names (?group=).
function shown() {
  const group = groupFromAddress();
  const all = [...tiles.values()];
  return group === null ? all : all.filter((t) => t.group === group);
}

function drawCounts() {
  const counts = Object.fromEntries([...KINDS, "monitor_down"].map((k) => [k, 0]));
  const machines = shown();
  for (const tile of machines) {
    const kind = kindOf(tile.entry);
    if (kind in counts) counts[kind] += 1;
  }
  for (const k of Object.keys(counts)) document.getElementById(`count-${k}`).textContent = String(counts[k]);
  const group = groupFromAddress();
  const empty = document.getElementById("empty");
  empty.hidden = machines.length > 0;
  empty.textContent = group === null ? "No controller reported yet." : `No machine in the group “${group}” yet.`;
  document.getElementById("group-title").textContent = group === null ? "" : group;
}

// The floor's shift (the day's without shifts): all machines' time and jobs together.
function drawFloorShift() {
  const now = serverNow();
  let floor = null;
  const machines = shown();
  for (const tile of machines) {
    const f = shiftFigures(tile, now);
    if (!f) continue;
    if (!floor) floor = { ...f, observed: 0, machining: 0, jobs: 0 };
    floor.stale = floor.stale || f.stale;
    floor.observed += f.observed;
    floor.machining += f.machining;
    floor.jobs += f.jobs;
  }
  document.getElementById("floor-shift").textContent = machines.length === 0 ? "" : `Floor: ${shiftText(floor)}`;
}

// After every message: the order follows the states at once, in the same frame as the tiles.
function drawBoard() {
  drawCounts();
  const ordered = arrange(document.getElementById("tiles"), shown(), sort, view !== "wall");
  if (view === "wall") layoutWall(document.getElementById("tiles"), ordered);
  drawStrip(document.getElementById("needs-you"), ordered, serverNow());
}

// The tile, and whether it is new.
function put(entry) {
  const key = String(entry.key);
  let tile = tiles.get(key);
  const added = !tile;
  if (added) {
    tile = { key, parts: makeTile(key), intervals: [], seq: nextSeq++ };
    tiles.set(key, tile);
    document.getElementById("tiles").appendChild(tile.parts.root);
  }
  const before = added ? "" : kindOf(tile.entry);
  tile.entry = entry;
  orderKeys(tile);
  if (before && before !== "alarm" && kindOf(entry) === "alarm") alarmRaised();
  tile.receivedServer = Date.now() + clock.offsetMs;
  draw(tile);
  return added;
}

function setDayStart(iso) {
  const t = Date.parse(iso);
  if (!isNaN(t)) clock.dayStart = t;
}

function setClock(iso) {
  const t = Date.parse(iso);
  if (!isNaN(t)) clock.offsetMs = t - Date.now();
}

function handle(message) {
  if (message.type === "snapshot") {
    showLost(false);
    setClock(message.now);
    setDayStart(message.day_start);
    clock.shift = message.shift || null;
    const seen = new Set();
    for (const entry of message.controllers) {
      put(entry);
      // Also after a reconnection: what ended meanwhile.
      loadTimeline(tiles.get(String(entry.key)));
      seen.add(String(entry.key));
    }
    for (const [key, tile] of tiles) {
      if (!seen.has(key)) {
        tile.parts.root.remove();
        tiles.delete(key);
      }
    }
  } else if (message.type === "states") {
    for (const entry of message.entries) {
      if (put(entry)) loadTimeline(tiles.get(String(entry.key)));
    }
  } else if (message.type === "interval") {
    const tile = tiles.get(String(message.key));
    if (tile) {
      addInterval(tile, message.interval);
      drawTimeline(tile);
    }
  } else if (message.type === "removed") {
    const tile = tiles.get(String(message.key));
    if (tile) {
      tile.parts.root.remove();
      tiles.delete(String(message.key));
    }
  } else if (message.type === "heartbeat") {
    setClock(message.now);
    setDayStart(message.day_start);
    clock.shift = message.shift || null;
  }
  drawBoard();
  // The floor's figure grows with the clock (each second); a new shift comes with these.
  if (message.type === "snapshot" || message.type === "heartbeat") drawFloorShift();
}

// While the stream is gone every tile is grey and its clock stands at the last news.
function showLost(lost) {
  if (lost && isNaN(clock.frozenAt)) clock.frozenAt = (lastMessage || Date.now()) + clock.offsetMs;
  if (!lost) clock.frozenAt = NaN;
  const banner = document.getElementById("link-banner");
  banner.hidden = !lost;
  if (lost) banner.textContent = `Connection to the dashboard lost. Reconnecting… data as of ${clockText(clock.frozenAt)}`;
  document.body.dataset.live = lost ? "lost" : "live";
  for (const tile of tiles.values()) {
    drawTimes(tile);
    drawTimeline(tile);
  }
}

function connect() {
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  socket = new WebSocket(`${scheme}//${location.host}/live`);
  socket.onopen = () => {
    retryMs = 1000;
    lastMessage = Date.now();
  };
  socket.onmessage = (event) => {
    lastMessage = Date.now();
    try {
      handle(JSON.parse(event.data));
    } catch (error) {
      console.error("dashboard: bad message", error);
    }
  };
  socket.onclose = () => {
    socket = null;
    showLost(true);
    setTimeout(connect, retryMs);
    retryMs = Math.min(retryMs * 2, 8000);
  };
}

// A connection that hears nothing (not even the 5 s heartbeat) is taken as lost.
setInterval(() => {
  for (const tile of tiles.values()) {
    drawTimes(tile);
    drawTimeline(tile);
  }
  drawStrip(document.getElementById("needs-you"), shown(), serverNow());
  drawFloorShift();
  if (view === "wall") {
    drawClock(serverNow());
    if (pageDue(Date.now())) drawBoard();
  }
  if (socket && socket.readyState === WebSocket.OPEN && Date.now() - lastMessage > 15000) socket.close();
}, 1000);

const sortChoice = document.getElementById("sort");
sortChoice.value = sort;
sortChoice.addEventListener("change", () => {
  sort = sortChoice.value;
  keepSortInAddress(sort);
  drawBoard();
});
setUpWall(() => drawBoard());
document.getElementById("wall-page").addEventListener("click", () => {
  turnPage();
  drawBoard();
});
window.addEventListener("resize", () => {
  if (view === "wall") drawBoard();
});
watchView((next) => {
  if (view === "wall" && next !== "wall") leaveWall(document.getElementById("tiles"), tiles.values());
  view = next;
  if (view === "wall") drawClock(serverNow());
  drawBoard();
});
connect();
