// The live phone: the screen as the server draws it, the mouse as a finger, the phone's buttons,
// the settings screen, the stored stacks and the dumped state. Every page open shows the same
// phone: the server sends each of them the pictures and the news.
"use strict";

const $ = (id) => document.getElementById(id);
const pageID = (crypto.randomUUID ? crypto.randomUUID() : String(Math.random()).slice(2)).slice(0, 64);
const SLOTS = ["top", "right", "bottom", "left"];

const state = {
  status: null,       // what the home screen shows besides the picture
  phone: null,        // {state: running|restarting|stopped, error}
  apps: {},           // bundle ID -> display name
  settings: [],
  screenSize: null,   // [width, height] in points
};

function appName(bundleID) {
  return state.apps[bundleID] || bundleID;
}

function showMessage(text) {
  $("message").textContent = text || "";
}

async function call(method, path, body) {
  const options = { method, headers: {} };
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let answer = null;
  try {
    answer = await response.json();
  } catch (e) {
    answer = { error: response.statusText };
  }
  if (!response.ok) throw new Error(answer.error || response.statusText);
  return answer.result;
}

// ------------------------------------------------------------------------------------------
// The screen

function showPicture(svg) {
  const picture = $("picture");
  picture.innerHTML = svg;
  const root = picture.firstElementChild;
  const box = root && root.viewBox && root.viewBox.baseVal;
  if (box && box.width && (!state.screenSize || state.screenSize[0] !== box.width || state.screenSize[1] !== box.height)) {
    state.screenSize = [box.width, box.height];
    const screen = $("screen");
    screen.style.width = box.width + "px";
    screen.style.height = box.height + "px";
  }
}

// A press, its moves and its release go to the server as they happen, in order, one request at
// a time with whatever came meanwhile, each at the time its event carries: the phone follows the
// page's own timing while a finger is down, so that a busy machine, which hands the page its
// events late, makes no swipe slower. While the finger is still, "hold" steps say so: the time of
// the latest event plus the time since it was handled, sent only once nothing has come for a
// while, so that the page's own lateness never counts as holding still.
const HOLD_AFTER_MS = 100;
const finger = {
  pointer: null,    // the browser's pointer ID while down
  point: null,
  queue: [],
  sending: false,
  lastStep: 0,      // the time of the latest step sent, on the page's clock
  lastEvent: 0,     // the time the latest event carries
  handledAt: 0,     // when it was handled
  holdTimer: null,
};

function phonePoint(event) {
  const rect = $("screen").getBoundingClientRect();
  const [w, h] = state.screenSize || [rect.width, rect.height];
  return { x: ((event.clientX - rect.left) * w) / rect.width, y: ((event.clientY - rect.top) * h) / rect.height };
}

function queueStep(phase, point, time, extra) {
  finger.queue.push(Object.assign({ phase, x: point.x, y: point.y, t: time }, extra || {}));
  finger.lastStep = time;
  sendSteps();
}

// An event of the finger: its step at the event's own time, never before the step sent last.
function queueEvent(phase, point, event, extra) {
  finger.lastEvent = Math.max(event.timeStamp, finger.lastStep);
  finger.handledAt = performance.now();
  queueStep(phase, point, finger.lastEvent, extra);
}

function holdIfStill() {
  const now = performance.now();
  if (now - finger.handledAt < HOLD_AFTER_MS) return;
  if (navigator.scheduling && navigator.scheduling.isInputPending && navigator.scheduling.isInputPending()) return;
  const held = finger.lastEvent + (now - finger.handledAt);
  if (finger.queue.length === 0 && held - finger.lastStep >= 15) queueStep("hold", finger.point, held);
}

async function sendSteps() {
  if (finger.sending || finger.queue.length === 0) return;
  finger.sending = true;
  const steps = finger.queue.splice(0, 256);
  try {
    await call("POST", "/api/touch", { pointer: pageID, steps });
  } catch (e) {
    showMessage(e.message);
    if (finger.pointer !== null && steps.some((s) => s.phase === "down")) stopFinger();
  } finally {
    finger.sending = false;
    sendSteps();
  }
}

function stopFinger() {
  finger.pointer = null;
  clearInterval(finger.holdTimer);
  finger.holdTimer = null;
}

function setUpScreen() {
  const screen = $("screen");
  screen.addEventListener("pointerdown", (event) => {
    if (event.button !== 0 || finger.pointer !== null || !state.screenSize) return;
    event.preventDefault();
    screen.setPointerCapture(event.pointerId);
    showMessage("");
    finger.pointer = event.pointerId;
    finger.point = phonePoint(event);
    finger.lastStep = 0;
    queueEvent("down", finger.point, event, { force: event.shiftKey || event.altKey });
    finger.holdTimer = setInterval(holdIfStill, 16);
  });
  screen.addEventListener("pointermove", (event) => {
    if (event.pointerId !== finger.pointer) return;
    const events = event.getCoalescedEvents ? event.getCoalescedEvents() : [event];
    for (const e of events.length ? events : [event]) {
      finger.point = phonePoint(e);
      queueEvent("move", finger.point, e);
    }
  });
  const release = (phase) => (event) => {
    if (event.pointerId !== finger.pointer) return;
    if (phase === "up") finger.point = phonePoint(event);
    queueEvent(phase, finger.point, event);
    stopFinger();
  };
  screen.addEventListener("pointerup", release("up"));
  screen.addEventListener("pointercancel", release("cancel"));
  screen.addEventListener("lostpointercapture", release("cancel"));
  screen.addEventListener("contextmenu", (event) => event.preventDefault());
}

// ------------------------------------------------------------------------------------------
// Buttons, the picker's search field and what the status shows

function setUpButtons() {
  for (const button of document.querySelectorAll("[data-button]")) {
    button.addEventListener("click", async () => {
      showMessage("");
      try {
        await call("POST", "/api/button", { name: button.dataset.button });
      } catch (e) {
        showMessage(e.message);
      }
    });
  }
  // Typing goes to the picker as a whole text, the latest once the one before is through.
  const input = $("search-input");
  let sending = false;
  let pending = null;
  const send = async () => {
    if (sending || pending === null) return;
    sending = true;
    const text = pending;
    pending = null;
    try {
      await call("POST", "/api/search", { text });
    } catch (e) {
      showMessage(e.message);
    } finally {
      sending = false;
      send();
    }
  };
  input.addEventListener("input", () => {
    pending = input.value;
    send();
  });
}

function showStatus(status) {
  state.status = status;
  const words = [status.host === "legacy" ? "older home screen" : "newer home screen"];
  if (status.locked) words.push("locked");
  if (status.editing) words.push("edit mode");
  if (status.open) words.push("stack of " + appName(status.open) + " open");
  if (status.folder) words.push("folder " + status.folder + " open");
  if (status.menu) words.push("quick actions of " + appName(status.menu));
  $("phone-state").textContent = words.join(" · ");

  const foreground = status.foreground;
  $("app-overlay").hidden = !foreground;
  if (foreground) {
    $("app-name").textContent = appName(foreground);
    $("app-overlay").dataset.app = foreground;
  }

  const search = $("picker-search");
  search.hidden = !status.picker;
  const input = $("search-input");
  if (status.picker && document.activeElement !== input) input.value = status.picker.search || "";

  showHeldStacks(status.stacks);
  if (!$("state-panel").hidden) refreshDumpSoon();
}

function showPhone(phone) {
  state.phone = phone;
  const overlay = $("phone-overlay");
  if (phone.state === "running") {
    overlay.hidden = true;
    loadApps();
    return;
  }
  overlay.hidden = false;
  $("phone-message").textContent =
    phone.state === "restarting" ? "The home screen is restarting…" : "The home screen stopped: " + (phone.error || "");
}

async function loadApps() {
  try {
    state.apps = await call("GET", "/api/apps");
  } catch (e) {
    return;
  }
  if (state.status) showStatus(state.status);
  showSettings(state.settings);
}

// ------------------------------------------------------------------------------------------
// Settings

function describe(value) {
  if (value === true) return "YES";
  if (value === false) return "NO";
  if (typeof value === "string") return JSON.stringify(value);
  return JSON.stringify(value);
}

async function writeSetting(key, value) {
  showMessage("");
  $("settings-error").hidden = true;
  try {
    await call("POST", "/api/settings", { key, value });
  } catch (e) {
    $("settings-error").textContent = key + ": " + e.message;
    $("settings-error").hidden = false;
  }
}

function settingControl(row) {
  const stored = row.stored;
  if (row.type === "boolean") {
    const box = document.createElement("input");
    box.type = "checkbox";
    box.className = "switch";
    box.checked = stored === null ? row.default : row.reading === true;
    box.setAttribute("aria-label", row.key);
    box.addEventListener("change", () => writeSetting(row.key, box.checked));
    return box;
  }
  if (row.type === "text") {
    const select = document.createElement("select");
    select.setAttribute("aria-label", row.key);
    const values = row.values.slice();
    const current = stored === null ? row.default : stored;
    if (!values.includes(current)) values.push(current);
    for (const v of values) {
      const option = document.createElement("option");
      option.value = typeof v === "string" ? v : JSON.stringify(v);
      option.textContent = row.values.includes(v) ? v : v + " (no meaning)";
      select.append(option);
    }
    select.value = typeof current === "string" ? current : JSON.stringify(current);
    select.addEventListener("change", () => writeSetting(row.key, select.value));
    return select;
  }
  // The stacks list, as JSON: a list of stacks, each its parent and then its slots.
  const box = document.createElement("div");
  box.className = "stacks-editor";
  const text = document.createElement("textarea");
  text.setAttribute("aria-label", row.key);
  text.rows = 4;
  text.spellcheck = false;
  text.value = JSON.stringify(stored === null ? row.default : stored);
  const save = document.createElement("button");
  save.type = "button";
  save.textContent = "Save";
  save.addEventListener("click", () => {
    let value;
    try {
      value = JSON.parse(text.value);
    } catch (e) {
      $("settings-error").textContent = row.key + ": not JSON (" + e.message + ")";
      $("settings-error").hidden = false;
      return;
    }
    writeSetting(row.key, value);
  });
  box.append(text, save);
  return box;
}

function showSettings(rows) {
  state.settings = rows;
  const list = $("settings");
  // A field being typed in keeps what the person typed.
  const active = document.activeElement;
  if (active && active.tagName === "TEXTAREA" && list.contains(active)) return;
  list.replaceChildren();
  for (const row of rows) {
    const item = document.createElement("div");
    item.className = "setting";
    item.dataset.key = row.key;

    const head = document.createElement("div");
    head.className = "setting-head";
    const name = document.createElement("code");
    name.textContent = row.key;
    const effect = document.createElement("span");
    effect.className = "effect " + (row.effect === "now" ? "now" : "later");
    effect.textContent = row.effect;
    head.append(name, effect);

    const meaning = document.createElement("p");
    meaning.className = "meaning";
    meaning.textContent = row.meaning;

    const facts = document.createElement("p");
    facts.className = "facts";
    facts.textContent =
      row.type + " · default " + describe(row.default) +
      (row.values.length ? " · values " + row.values.join(", ") : "") +
      " · " + (row.stored === null ? "not stored (the default applies)" : "stored " + describe(row.stored));

    const controls = document.createElement("div");
    controls.className = "setting-controls";
    controls.append(settingControl(row));
    if (row.stored !== null) {
      const reset = document.createElement("button");
      reset.type = "button";
      reset.className = "reset";
      reset.textContent = "Remove";
      reset.title = "Remove the key: the default applies";
      reset.addEventListener("click", () => writeSetting(row.key, null));
      controls.append(reset);
    }
    item.append(head, meaning, facts, controls);
    list.append(item);
  }
  const stacks = rows.find((r) => r.key === "cairnFolders");
  showStacks($("stored-stacks"), stacks ? stacks.stored : null);
}

// ------------------------------------------------------------------------------------------
// Stacks and state

function showStacks(box, stacks) {
  box.replaceChildren();
  if (!Array.isArray(stacks) || stacks.length === 0) {
    const none = document.createElement("p");
    none.className = "none";
    none.textContent = stacks === null || stacks === undefined ? "No stacks list." : "No stacks.";
    box.append(none);
    return;
  }
  for (const stack of stacks) {
    const card = document.createElement("div");
    card.className = "stack";
    if (!Array.isArray(stack) || stack.length === 0) {
      card.textContent = "(malformed: " + JSON.stringify(stack) + ")";
      box.append(card);
      continue;
    }
    const parent = document.createElement("div");
    parent.className = "stack-parent";
    parent.textContent = appName(stack[0]);
    parent.title = stack[0];
    card.dataset.parent = stack[0];
    card.append(parent);
    const slots = document.createElement("ul");
    stack.slice(1).forEach((app, i) => {
      const li = document.createElement("li");
      const where = document.createElement("span");
      where.className = "slot";
      where.textContent = i < 4 ? SLOTS[i] : "more";
      li.append(where, document.createTextNode(app ? " " + appName(app) : " (empty)"));
      if (app) li.title = app;
      slots.append(li);
    });
    card.append(slots);
    box.append(card);
  }
}

function showHeldStacks(stacks) {
  showStacks($("held-stacks"), stacks);
}

let dumpTimer = null;
function refreshDumpSoon() {
  if (dumpTimer) return;
  dumpTimer = setTimeout(async () => {
    dumpTimer = null;
    try {
      $("dump").textContent = JSON.stringify(await call("GET", "/api/dump"), null, 2);
    } catch (e) {
      $("dump").textContent = e.message;
    }
  }, 250);
}

function setUpTabs() {
  const tabs = document.querySelectorAll("[role=tab]");
  for (const tab of tabs) {
    tab.addEventListener("click", () => {
      for (const t of tabs) {
        const selected = t === tab;
        t.setAttribute("aria-selected", String(selected));
        $(t.getAttribute("aria-controls")).hidden = !selected;
      }
      if (tab.id === "tab-state") refreshDumpSoon();
    });
  }
  $("refresh-dump").addEventListener("click", refreshDumpSoon);
}

// ------------------------------------------------------------------------------------------
// The server's news

function connect() {
  const events = new EventSource("/events");
  events.addEventListener("frame", (e) => {
    showPicture(e.data);
    $("picture").dataset.frame = e.lastEventId;
  });
  events.addEventListener("status", (e) => showStatus(JSON.parse(e.data)));
  events.addEventListener("phone", (e) => showPhone(JSON.parse(e.data)));
  events.addEventListener("settings", (e) => {
    const message = JSON.parse(e.data);
    $("settings-error").hidden = !message.error;
    if (message.error) $("settings-error").textContent = message.error;
    showSettings(message.rows);
  });
  events.addEventListener("open", () => showMessage(""));
  events.addEventListener("error", () => {
    if (events.readyState === EventSource.CLOSED) setTimeout(connect, 1000);
    $("phone-state").textContent = "connecting…";
  });
}

setUpScreen();
setUpButtons();
setUpTabs();
connect();
