// One machine's page: its tile, the last 24 hours with hour ticks, today's utilisation, its jobs
// and alarms, from /api/machines/NAME, asked again every 2 s. Texts go in as text.
"use strict";

import { KINDS, clockText, duration, jobTimeText } from "./format.js";
import { addInterval, clock, draw, drawTimes, makeTile, serverNow, shiftFigures, shiftText, svg } from "./tile.js";

const REFRESH_MS = 2000;
const HOUR_MS = 3600 * 1000;
const name = decodeURIComponent(location.pathname.slice("/machines/".length));
let tile = null;
let lastGood = NaN;

// A time of today as a clock reads it; another day's with its date.
function when(iso) {
  if (iso == null) return "–";
  const t = new Date(iso);
  if (isNaN(t)) return "–";
  const today = new Date(serverNow()).toDateString() === t.toDateString();
  return today ? clockText(iso) : `${t.toLocaleDateString([], { month: "short", day: "numeric" })} ${clockText(iso)}`;
}

function fillTable(id, rows, cells) {
  const body = document.querySelector(`#${id} tbody`);
  body.replaceChildren();
  for (const row of rows) {
    const tr = document.createElement("tr");
    for (const text of cells(row)) {
      const td = document.createElement("td");
      td.textContent = text;
      tr.appendChild(td);
    }
    body.appendChild(tr);
  }
  document.getElementById(`no-${id}`).hidden = rows.length > 0;
  document.getElementById(id).hidden = rows.length === 0;
}

// The day's bar: every interval where it happened, 24 h before now at the left; a tick per hour,
// labelled every third.
function drawDay(timeline) {
  const from = Date.parse(timeline.from);
  const now = Date.parse(timeline.now);
  const bar = document.getElementById("day-bar");
  bar.replaceChildren();
  for (const s of timeline.intervals) {
    const start = Math.max(from, Date.parse(s.start));
    const end = s.end == null ? now : Date.parse(s.end);
    if (!KINDS.includes(s.state) || isNaN(start) || isNaN(end) || end < start) continue;
    svg("rect", { x: String((start - from) / 1000), width: String((end - start) / 1000), y: "0", height: "1",
      "data-state": s.state }, bar);
  }
  const ticks = document.getElementById("day-ticks");
  ticks.replaceChildren();
  const first = Math.ceil(from / HOUR_MS) * HOUR_MS;
  for (let i = 0; i < 24; i += 1) {
    const at = first + i * HOUR_MS;
    if (at > now) break;
    const tick = document.createElement("span");
    const left = (100 * (at - from)) / (now - from);
    tick.style.left = `${left}%`;
    // A label at either end stays inside the bar's width.
    if (left < 4) tick.dataset.edge = "start";
    else if (left > 96) tick.dataset.edge = "end";
    const hour = new Date(at).getHours();
    if (hour % 3 === 0) tick.textContent = `${String(hour).padStart(2, "0")}:00`;
    ticks.appendChild(tick);
  }
}

function share(seconds) {
  const observed = seconds ? seconds.observed : 0;
  if (!observed) return "not observed";
  return `${Math.round((100 * seconds.machining) / observed)}\u00a0% machining of ${duration(observed)} observed`;
}

function show(machine) {
  const entry = machine.controller;
  const timeline = machine.timeline;
  clock.offsetMs = Date.parse(timeline.now) - Date.now();
  clock.dayStart = Date.parse(timeline.day_start);
  clock.shift = timeline.shift || null;
  clock.frozenAt = NaN;
  if (!tile) {
    tile = { key: entry.key, parts: makeTile(entry.key), intervals: [] };
    document.getElementById("machine-tile").appendChild(tile.parts.root);
  }
  tile.entry = entry;
  tile.receivedServer = serverNow();
  for (const s of timeline.intervals) if (s.end != null) addInterval(tile, s);
  draw(tile);
  document.getElementById("machine-name").textContent = tile.parts.name.textContent;
  document.title = `${tile.parts.name.textContent} – TALVO`;
  drawDay(timeline);
  const utilisation = document.getElementById("utilisation");
  utilisation.replaceChildren();
  for (const text of [`Today: ${share(entry.today_seconds)}`, shiftText(shiftFigures(tile, serverNow()))]) {
    const item = document.createElement("li");
    item.textContent = text;
    utilisation.appendChild(item);
  }
  fillTable("jobs", machine.jobs, (j) => [when(j.start), when(j.end), j.program || "–", jobTimeText(j.job_time), j.result || "–"]);
  fillTable("alarms", machine.alarms, (a) => [when(a.start), a.end == null ? "still in alarm" : when(a.end), duration(a.seconds)]);
}

function lost(text) {
  const banner = document.getElementById("link-banner");
  banner.hidden = text === "";
  banner.textContent = text;
  document.body.dataset.live = text === "" ? "live" : "lost";
}

async function refresh() {
  try {
    const response = await fetch(`/api/machines/${encodeURIComponent(name)}`);
    if (response.status === 404) {
      lost("This machine is not on the board any more.");
      return;
    }
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    show(await response.json());
    lastGood = Date.now();
    lost("");
  } catch (error) {
    // What the page shows stays, with its clocks stopped at the last news.
    if (tile && isNaN(clock.frozenAt)) clock.frozenAt = lastGood + clock.offsetMs;
    lost(`Connection to the dashboard lost. Retrying… data as of ${isNaN(lastGood) ? "–" : clockText(lastGood + clock.offsetMs)}`);
  }
}

setInterval(() => {
  if (tile) drawTimes(tile);
}, 1000);
setInterval(refresh, REFRESH_MS);
refresh();
