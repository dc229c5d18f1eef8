// The floor dashboard: one tile per controller, kept current over the /live WebSocket.
// Every text from a controller or a user goes in as text (textContent), never as markup.
"use strict";

const SVG = "http://www.w3.org/2000/svg";
const RING_R = 30;
const RING_LENGTH = 2 * Math.PI * RING_R;
const KINDS = ["machining", "stopped", "alarm", "tool_change", "offline"];

const tiles = new Map(); // key -> {entry, received, parts}
let serverOffsetMs = 0; // server clock minus this browser's clock
let socket = null;
let lastMessage = 0;
let retryMs = 1000;

function el(tag, className, parent) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (parent) parent.appendChild(node);
  return node;
}

function svg(tag, attributes, parent) {
  const node = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  parent.appendChild(node);
  return node;
}

function field(list, label) {
  el("dt", null, list).textContent = label;
  return el("dd", null, list);
}

function makeTile(key) {
  const root = el("article", "tile");
  root.dataset.key = key;
  const parts = { root };
  parts.name = el("div", "name", root);
  const ring = svg("svg", { class: "ring", viewBox: "0 0 76 76", role: "progressbar",
    "aria-valuemin": "0", "aria-valuemax": "100" }, root);
  svg("circle", { class: "track", cx: "38", cy: "38", r: String(RING_R) }, ring);
  parts.bar = svg("circle", { class: "bar", cx: "38", cy: "38", r: String(RING_R),
    "stroke-dasharray": String(RING_LENGTH), "stroke-dashoffset": String(RING_LENGTH) }, ring);
  parts.percent = svg("text", { x: "38", y: "38" }, ring);
  parts.ring = ring;
  parts.address = el("div", "address", root);
  parts.state = el("div", "state", root);
  parts.since = el("div", "since", root);
  const list = el("dl", null, root);
  parts.file = field(list, "File");
  parts.jobTime = field(list, "Job time");
  parts.jobs = field(list, "Jobs");
  parts.link = field(list, "Link");
  return parts;
}

function kindOf(entry) {
  return entry.online ? entry.state : "offline";
}

function duration(seconds) {
  seconds = Math.max(0, Math.floor(seconds));
  const h = Math.floor(seconds / 3600), m = Math.floor((seconds % 3600) / 60), s = seconds % 60;
  if (h > 0) return `${h} h ${m} min`;
  if (m > 0) return `${m} min ${s} s`;
  return `${s} s`;
}

function clockText(iso) {
  const t = new Date(iso);
  return isNaN(t) ? "" : t.toLocaleTimeString([], { hour: "2-digit", minute: "2-digit", second: "2-digit" });
}

function serverNow() {
  return Date.now() + serverOffsetMs;
}

// What changes with the clock alone: time in the state and the age of the last reply.
function drawTimes(tile) {
  const e = tile.entry;
  const p = tile.parts;
  if (!e.online && e.offline_since) {
    p.since.textContent = `Offline since ${clockText(e.offline_since)} (${duration((serverNow() - Date.parse(e.offline_since)) / 1000)})`;
  } else if (e.state_since) {
    p.since.textContent = `For ${duration((serverNow() - Date.parse(e.state_since)) / 1000)}`;
  } else {
    p.since.textContent = "";
  }
  const link = e.link || {};
  const parts = [];
  if (link.round_trip_ms != null) parts.push(`${link.round_trip_ms.toFixed(1)} ms`);
  if (link.loss_percent != null) parts.push(`${link.loss_percent.toFixed(0)} % lost`);
  if (link.seconds_since_reply != null) {
    // Replies go on while online (the figure is as fresh as the last update); not while offline.
    const age = link.seconds_since_reply + (e.online ? 0 : (Date.now() - tile.received) / 1000);
    parts.push(`last reply ${age.toFixed(age < 10 ? 1 : 0)} s ago`);
  }
  p.link.textContent = parts.length ? parts.join(" · ") : "no reply yet";
}

function draw(tile) {
  const e = tile.entry;
  const p = tile.parts;
  const kind = kindOf(e);
  p.root.dataset.state = kind;
  p.root.dataset.controller = e.controller || "";
  p.name.textContent = e.controller || e.address || tile.key;
  p.address.textContent = e.controller ? e.address : "";
  p.state.textContent = kind === "offline" ? (e.controller ? "Offline" : "Connecting...") : e.state_text;
  const progress = e.progress == null ? 0 : Math.min(100, Math.max(0, e.progress));
  p.bar.setAttribute("stroke-dashoffset", String(RING_LENGTH * (1 - progress / 100)));
  p.percent.textContent = e.progress == null ? "–" : `${progress}%`;
  p.ring.setAttribute("aria-valuenow", String(progress));
  p.file.textContent = e.running_file || "–";
  p.jobTime.textContent = e.job_time_text || "–";
  p.jobs.textContent = e.jobs == null ? "–" : String(e.jobs);
  drawTimes(tile);
}

function drawCounts() {
  const counts = Object.fromEntries(KINDS.map((k) => [k, 0]));
  for (const tile of tiles.values()) {
    const kind = kindOf(tile.entry);
    if (kind in counts) counts[kind] += 1;
  }
  for (const k of KINDS) document.getElementById(`count-${k}`).textContent = String(counts[k]);
  document.getElementById("empty").hidden = tiles.size > 0;
}

function put(entry) {
  const key = String(entry.key);
  let tile = tiles.get(key);
  if (!tile) {
    tile = { key, parts: makeTile(key) };
    tiles.set(key, tile);
    document.getElementById("tiles").appendChild(tile.parts.root);
  }
  tile.entry = entry;
  tile.received = Date.now();
  draw(tile);
}

function setClock(iso) {
  const t = Date.parse(iso);
  if (!isNaN(t)) serverOffsetMs = t - Date.now();
}

function handle(message) {
  if (message.type === "snapshot") {
    setClock(message.now);
    const seen = new Set();
    for (const entry of message.controllers) {
      put(entry);
      seen.add(String(entry.key));
    }
    for (const [key, tile] of tiles) {
      if (!seen.has(key)) {
        tile.parts.root.remove();
        tiles.delete(key);
      }
    }
  } else if (message.type === "state") {
    put(message.entry);
  } else if (message.type === "removed") {
    const tile = tiles.get(String(message.key));
    if (tile) {
      tile.parts.root.remove();
      tiles.delete(String(message.key));
    }
  } else if (message.type === "heartbeat") {
    setClock(message.now);
  }
  drawCounts();
}

function showLost(lost) {
  document.getElementById("link-banner").hidden = !lost;
  document.body.dataset.live = lost ? "lost" : "live";
}

function connect() {
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  socket = new WebSocket(`${scheme}//${location.host}/live`);
  socket.onopen = () => {
    retryMs = 1000;
    lastMessage = Date.now();
    showLost(false);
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
  for (const tile of tiles.values()) drawTimes(tile);
  if (socket && socket.readyState === WebSocket.OPEN && Date.now() - lastMessage > 15000) socket.close();
}, 1000);

drawCounts();
connect();
