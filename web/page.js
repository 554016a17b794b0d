// The page around the game: its command line from the address, the download (every file counted
// in one bar), one running game per browser (a second tab asks before taking over), the
// first-touch duties that browsers tie to a gesture (sound, fullscreen, landscape), a hidden
// tab's silence, the safe area after a turn, the offline copy (a service worker), a small debug
// overlay (?debug) and window.ragbrawl for tests.
(function () {
  'use strict';

  // Written into index.html by the build: the content-named files and their sizes.
  const build = window.ragbrawlBuild;
  const params = new URLSearchParams(location.search);
  // The address switches that take a value, the game's flag for each and what it accepts.
  const SWITCHES = {
    seed: { flag: '--seed', wants: '0 到 18446744073709551615 的整数' },
    scene: { flag: '--scene', wants: '一个场景名' },
    speed: { flag: '--speed', wants: '1 到 100 的整数' },
    'frame-dt': { flag: '--frame-dt', wants: '0.0001 到 1 之间的秒数' },
  };
  const args = ['--data-dir', '/data'];
  if (params.has('autopilot')) args.push('--autopilot');
  for (const [key, s] of Object.entries(SWITCHES)) {
    if (params.has(key)) args.push(s.flag, params.get(key));
  }
  // ?room=CODE (or ?room=new): a seat in a room of the server that served this page, over wss://
  // when the page came over https. Only a code's characters reach the address.
  // The lobby's rooms are this page's server's.
  args.push('--server', (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host);
  if (params.has('room')) {
    const room = params.get('room').toUpperCase();
    const code = room === 'NEW' ? 'new' : /^[34679ACEFHJKMNPRTVWXY]{6}$/.test(room) ? room : '';
    if (code) args.push('--join', (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/r/' + code);
    else console.log(`room: "${params.get('room')}" is not a room code`);
  }

  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const statusText = document.getElementById('status-text');
  const bar = document.getElementById('status-bar');
  const barFill = document.getElementById('status-bar-fill');
  const action = document.getElementById('status-action');
  const overlay = document.getElementById('overlay');

  // text: the line; fraction: a bar from 0 to 1 (null: none); button: [label, onTap] (null: none).
  function show(text, fraction = null, button = null) {
    statusText.textContent = text;
    status.style.display = text ? 'flex' : 'none';
    bar.style.display = fraction === null ? 'none' : 'block';
    if (fraction !== null) barFill.style.width = (100 * Math.max(0, Math.min(1, fraction))).toFixed(1) + '%';
    action.style.display = button ? 'block' : 'none';
    if (button) {
      action.textContent = button[0];
      action.onclick = button[1];
    }
  }

  // ready: the wasm is instantiated, so its exports may be called (they exist as names before).
  // tab: asking, running, waiting (another tab has the game) or yielded (it went to another tab).
  const state = {
    ready: false, firstFrameMs: -1, looping: false, ended: false, exitCode: null, tab: 'asking',
    downloadedBytes: 0, totalBytes: 0, persisted: 0, serviceWorker: 'none',
  };
  const log = [];  // the game's lines until its loop starts: a refused switch is said there

  const Module = {
    canvas: canvas,
    arguments: args,
    // The game's log is plain lines, not errors: both streams go to the console's log.
    print: (text) => console.log(text),
    printErr: (text) => {
      if (!state.looping && log.length < 200) log.push(text);
      console.log(text);
    },
    onFirstFrame: (ms) => {
      state.firstFrameMs = ms;
      show('');
      keepOffline();
    },
    onGameEnd: (code) => {
      state.ended = true;
      state.exitCode = code;
      show('游戏已退出 · 刷新页面重新开始');
    },
    onAbort: () => show('游戏出错了，请刷新页面'),
    onRuntimeInitialized: () => {
      state.ready = true;
    },
    onLoopStart: () => {
      state.looping = true;
    },
    onPersisted: () => {
      state.persisted++;
    },
    // main() has returned; without a loop the game could not start.
    postRun: () => {
      if (!state.looping) {
        state.ended = true;
        show(refusal(), null, ['重新开始', () => location.assign(location.pathname)]);
      }
    },
  };
  window.Module = Module;

  // What the game refused, in the address's words: the switch, its value and what it takes.
  function refusal() {
    for (const [key, s] of Object.entries(SWITCHES)) {
      if (!params.has(key) || !log.some((line) => line.includes(s.flag + ' "') || (key === 'scene' && /unknown scene/.test(line))))
        continue;
      let wants = s.wants;
      if (key === 'scene' && state.ready) {
        const names = Module.UTF8ToString(Module._ragbrawl_scene_names()).split('\n').filter(Boolean);
        wants += '：' + names.join('、');
      }
      return `地址中的 ${key}=${params.get(key)} 不可用\n${key} 应为${wants}`;
    }
    return '游戏无法启动：' + (log[log.length - 1] || '原因不明');
  }

  // ---- The download: the script, the wasm (compiled while it arrives) and the data, each counted.
  const received = {};
  function counted(name, bytes) {
    received[name] = bytes;
    state.downloadedBytes = Object.values(received).reduce((a, b) => a + b, 0);
    if (state.tab !== 'running' && state.tab !== 'asking') return;
    if (state.downloadedBytes < state.totalBytes) {
      show('正在加载… ' + Math.floor((100 * state.downloadedBytes) / state.totalBytes) + '%',
           state.downloadedBytes / state.totalBytes);
    } else if (state.firstFrameMs < 0) {
      show('正在启动…', 1);
    }
  }

  async function fetchCounted(name) {
    const response = await fetch(build.files[name].url);
    if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
    if (!response.body || !window.TransformStream) return response;  // an old browser: no bar
    let got = 0;
    const counter = new TransformStream({
      transform(chunk, out) {
        got += chunk.byteLength;
        counted(name, got);
        out.enqueue(chunk);
      },
    });
    return new Response(response.body.pipeThrough(counter), { headers: response.headers });
  }

  function failed(error) {
    console.log('ragbrawl: download failed: ' + error);
    if (!state.ended) show('下载失败，请检查网络后刷新页面', null, ['重新加载', () => location.reload()]);
    state.ended = true;
  }

  function download() {
    state.totalBytes = Object.values(build.files).reduce((sum, f) => sum + f.bytes, 0);
    counted('none', 0);
    const wasm = fetchCounted('ragbrawl.wasm').then((r) =>
      WebAssembly.compileStreaming ? WebAssembly.compileStreaming(r) : r.arrayBuffer().then((b) => WebAssembly.compile(b)));
    const data = fetchCounted('ragbrawl.data').then((r) => r.arrayBuffer());
    const script = fetchCounted('ragbrawl.js').then((r) => r.text());
    Module.instantiateWasm = (imports, done) => {
      wasm.then((m) => WebAssembly.instantiate(m, imports).then((instance) => done(instance, m))).catch(failed);
      return {};
    };
    let dataBuffer = null;
    Module.getPreloadedPackage = () => {
      const bytes = dataBuffer;
      dataBuffer = null;  // the game's file system holds it from here
      return bytes;
    };
    // The game's script runs once the data is in: it unpacks the data as it starts.
    Promise.all([script, data]).then(([text, bytes]) => {
      dataBuffer = bytes;
      const tag = document.createElement('script');
      tag.textContent = text;
      document.body.appendChild(tag);
    }).catch(failed);
    wasm.catch(failed);
  }

  // ---- One game per browser. The data folder is copied in at the start and written back after
  // each save, so two running tabs would undo each other's choices. A tab that finds another
  // running says so and waits; taking over stops the other one once its last save has landed,
  // and this tab reads the data folder only then.
  const channel = window.BroadcastChannel ? new BroadcastChannel('ragbrawl-tabs') : null;
  const me = { id: Math.random().toString(36).slice(2), since: performance.timeOrigin + performance.now() };
  let startGame = null;  // set by the data folder's start-up (pre.js), called once this tab runs
  let takeoverTimer = 0;
  Module.ragbrawlWhenOwner = (start) => {
    startGame = start;
    if (state.tab === 'running') run();
  };

  function run() {
    if (!startGame) return;
    const start = startGame;
    startGame = null;
    start();
  }

  function becomeRunning() {
    clearTimeout(takeoverTimer);
    state.tab = 'running';
    if (channel) channel.postMessage({ type: 'started', id: me.id });
    counted('none', 0);
    run();
  }

  function waitForOther() {
    state.tab = 'waiting';
    show('已在另一个标签页中打开', null, ['在此处继续', takeOver]);
  }

  function takeOver() {
    state.tab = 'taking';
    show('正在接管…');
    channel.postMessage({ type: 'takeover', id: me.id });
    takeoverTimer = setTimeout(becomeRunning, 2000);  // the other tab is gone or frozen
  }

  function yieldToOther() {
    if (state.tab === 'yielded') return;
    const wasRunning = state.tab === 'running';
    state.tab = 'yielded';
    if (Module.pauseMainLoop && state.looping) Module.pauseMainLoop();
    const ctx = audioContext();
    if (ctx) ctx.suspend().catch(() => {});
    show('已在另一个标签页中继续', null, ['在此处继续', () => {
      sessionStorage.setItem('ragbrawl-take-over', '1');
      location.reload();
    }]);
    // The other tab reads the data folder once the last save here has landed.
    const released = () => channel.postMessage({ type: 'released', id: me.id });
    if (wasRunning && Module.ragbrawlAfterSaves) Module.ragbrawlAfterSaves(released);
    else released();
  }

  if (channel) {
    channel.onmessage = ({ data: m }) => {
      if (!m || m.id === me.id) return;
      if (m.type === 'ask' && state.tab === 'running') channel.postMessage({ type: 'running', id: me.id });
      else if (m.type === 'ask' && state.tab === 'asking') channel.postMessage({ type: 'asking', id: me.id, since: me.since });
      else if (m.type === 'running' && state.tab === 'asking') waitForOther();
      else if (m.type === 'asking' && state.tab === 'asking' && (m.since < me.since || (m.since === me.since && m.id < me.id))) waitForOther();
      else if ((m.type === 'takeover' || m.type === 'started') && state.tab === 'running') yieldToOther();
      else if (m.type === 'released' && state.tab === 'taking') becomeRunning();
    };
  }

  // ---- The offline copy: after the first frame every file is in the HTTP cache, so the worker
  // keeps them without downloading anything again. It needs a secure context (https or this
  // machine): a phone on plain http in the local network plays without it.
  function keepOffline() {
    if (!('serviceWorker' in navigator)) {
      state.serviceWorker = 'unavailable';
      return;
    }
    navigator.serviceWorker.register('sw.js').then((registration) => {
      state.serviceWorker = 'registered';
      const ready = () => { state.serviceWorker = 'active'; };
      if (registration.active) ready();
      else navigator.serviceWorker.ready.then(ready);
    }).catch((e) => {
      state.serviceWorker = 'failed';
      console.log('ragbrawl: no offline copy (' + e + ')');
    });
  }

  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  // After a slow frame the browser may deliver a touch as uncancelable; SDL cancels every touch
  // all the same, which Chrome reports as an error. touch-action: none keeps the page still anyway.
  if (window.TouchEvent) {
    const cancel = Event.prototype.preventDefault;
    TouchEvent.prototype.preventDefault = function () {
      if (this.cancelable) cancel.call(this);
    };
  }
  canvas.addEventListener('webglcontextlost', (e) => {
    e.preventDefault();
    show('图形环境丢失，请刷新页面');
  });

  function audioContext() {
    return Module.SDL2 && Module.SDL2.audioContext;
  }

  // Browsers keep sound off until a gesture; a touch may also ask for fullscreen and landscape.
  let unlocked = false;
  let askedFullscreen = false;
  function onGesture(e) {
    if (state.tab !== 'running') return;
    unlocked = true;
    const ctx = audioContext();
    if (ctx && ctx.state === 'suspended' && !document.hidden) ctx.resume().catch(() => {});
    const touch = e.type === 'touchend' || (e.pointerType && e.pointerType !== 'mouse');
    if (touch && !askedFullscreen) {
      askedFullscreen = true;
      const root = document.documentElement;
      if (root.requestFullscreen && !document.fullscreenElement) {
        root.requestFullscreen({ navigationUI: 'hide' })
          .then(() => screen.orientation && screen.orientation.lock ? screen.orientation.lock('landscape') : null)
          .catch(() => {});  // not every browser allows either; the game plays without
      }
    }
  }
  for (const type of ['touchend', 'pointerup', 'keydown']) {
    window.addEventListener(type, onGesture, { capture: true, passive: true });
  }

  // A hidden tab gets no frames (the game stands still) and makes no sound.
  document.addEventListener('visibilitychange', () => {
    const ctx = audioContext();
    if (!ctx) return;
    if (document.hidden) ctx.suspend().catch(() => {});
    else if (unlocked && state.tab === 'running') ctx.resume().catch(() => {});
  });

  // A turned phone moves its notch: the game hears of the new safe area and density.
  function updateSafeArea() {
    if (!state.looping) return;
    const ratio = canvas.clientWidth > 0 && canvas.width > 0 ? canvas.width / canvas.clientWidth : window.devicePixelRatio || 1;
    Module._ragbrawl_update_safe_area(ratio);
  }
  window.addEventListener('resize', () => setTimeout(updateSafeArea, 0));  // after SDL has sized the canvas

  function frameStats() {
    if (!state.ready) return null;
    const stats = JSON.parse(Module.UTF8ToString(Module._ragbrawl_frame_stats()));
    if (performance.memory) stats.jsHeapBytes = performance.memory.usedJSHeapSize;
    return stats;
  }

  if (params.has('debug')) {
    overlay.style.display = 'block';
    setInterval(() => {
      const s = frameStats();
      if (!s) return;
      const mb = (bytes) => (bytes / 1048576).toFixed(1) + ' MB';
      overlay.textContent =
        s.fps.toFixed(1) + ' fps  ' + s.gapMs.toFixed(1) + ' ms/frame\n' +
        'work ' + s.busyMs.toFixed(1) + ' ms  heap ' + mb(s.heapUsedBytes) + ' of ' + mb(s.heapBytes) +
        (s.jsHeapBytes ? '  js ' + mb(s.jsHeapBytes) : '') +
        (s.budget ? '\nsim ' + s.budget.simulationMs.toFixed(1) + '  logic ' + s.budget.logicMs.toFixed(1) +
          '  ui ' + s.budget.uiLayoutMs.toFixed(1) + '  scene ' + s.budget.sceneMs.toFixed(1) +
          '  text ' + s.budget.textMs.toFixed(1) + ' ms\n' + s.budget.drawCalls.toFixed(0) + ' draws  ' +
          s.budget.stateChanges.toFixed(0) + ' states  ' + (s.budget.uploadedBytes / 1024).toFixed(0) + ' KB up' : '');
    }, 500);
  }

  // For tests and the curious: the run report (same JSON as --report) and the frame figures.
  window.ragbrawl = {
    report: () => {
      const text = state.ready ? Module.UTF8ToString(Module._ragbrawl_report()) : '';
      return text ? JSON.parse(text) : null;  // empty until the game runs
    },
    stats: frameStats,
    state: state,
    status: () => (status.style.display === 'none' ? '' : statusText.textContent),
    // A UI element by object name or text, in CSS pixels of the page (null when not shown).
    find: (what) => {
      if (!state.ready) return null;
      const r = JSON.parse(Module.UTF8ToString(Module.ccall('ragbrawl_ui_find', 'number', ['string'], [what])));
      if (!r.found || !r.frameWidth) return null;
      const box = canvas.getBoundingClientRect();
      const sx = box.width / r.frameWidth, sy = box.height / r.frameHeight;
      return { x: box.left + r.x * sx, y: box.top + r.y * sy, width: r.width * sx, height: r.height * sy };
    },
    // What the object named `name` shows (its UI or 3D text), '' when none.
    objectText: (name) => (state.ready ? Module.ccall('ragbrawl_object_text', 'string', ['string'], [name]) : ''),
    // Every touch target on screen in CSS pixels of the page, and millimetres by the density the
    // game uses (160 CSS pixels an inch).
    targets: () => {
      if (!state.ready) return [];
      const r = JSON.parse(Module.UTF8ToString(Module._ragbrawl_ui_targets()));
      const box = canvas.getBoundingClientRect();
      const sx = box.width / r.frameWidth, sy = box.height / r.frameHeight;
      return r.targets.map((t) => ({ name: t.name, x: box.left + t.x * sx, y: box.top + t.y * sy, width: t.width * sx,
                                     height: t.height * sy, widthMm: t.width / r.pixelsPerMm, heightMm: t.height / r.pixelsPerMm }));
    },
    // Numbers as the game prints them (a float when asFloat), for the test that both targets agree.
    numberText: (value, asFloat) => (state.ready ? Module.UTF8ToString(Module._ragbrawl_number_text(value, asFloat ? 1 : 0)) : null),
  };

  // Start: the download at once; the game itself once this tab holds it.
  download();
  if (!channel) {
    becomeRunning();  // an old browser: no way to see other tabs
  } else if (sessionStorage.getItem('ragbrawl-take-over')) {
    sessionStorage.removeItem('ragbrawl-take-over');
    takeOver();
  } else {
    channel.postMessage({ type: 'ask', id: me.id });
    setTimeout(() => { if (state.tab === 'asking') becomeRunning(); }, 300);
  }
})();
