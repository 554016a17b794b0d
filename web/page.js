// The page around the game: its command line from the address, the first-touch duties that
// browsers tie to a gesture (sound, fullscreen, landscape), a hidden tab's silence, the safe area
// after a turn, a small debug overlay (?debug) and window.ragbrawl for tests.
(function () {
  'use strict';

  const params = new URLSearchParams(location.search);
  const args = ['--data-dir', '/data'];
  if (params.has('autopilot')) args.push('--autopilot');
  for (const [key, flag] of [['seed', '--seed'], ['scene', '--scene'], ['speed', '--speed'], ['frame-dt', '--frame-dt']]) {
    if (params.has(key)) args.push(flag, params.get(key));
  }

  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const overlay = document.getElementById('overlay');

  function show(text) {
    status.textContent = text;
    status.style.display = text ? 'flex' : 'none';
  }

  // ready: the wasm is instantiated, so its exports may be called (they exist as names before).
  const state = { ready: false, firstFrameMs: -1, looping: false, ended: false, exitCode: null };

  const Module = {
    canvas: canvas,
    arguments: args,
    // The game's log is plain lines, not errors: both streams go to the console's log.
    print: (text) => console.log(text),
    printErr: (text) => console.log(text),
    setStatus: (text) => {
      if (state.firstFrameMs >= 0 || state.ended || !text) return;
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      show(m ? '正在加载… ' + Math.round((100 * m[1]) / m[2]) + '%' : '正在加载…');
    },
    onFirstFrame: (ms) => {
      state.firstFrameMs = ms;
      show('');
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
    // main() has returned; without a loop the game could not start (a bad switch in the address,
    // say: the console's log says which).
    postRun: () => {
      if (!state.looping) {
        state.ended = true;
        show('游戏无法启动，详见控制台');
      }
    },
  };
  window.Module = Module;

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
    else if (unlocked) ctx.resume().catch(() => {});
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
    // A UI element by object name or text, in CSS pixels of the page (null when not shown).
    find: (what) => {
      if (!state.ready) return null;
      const r = JSON.parse(Module.UTF8ToString(Module.ccall('ragbrawl_ui_find', 'number', ['string'], [what])));
      if (!r.found || !r.frameWidth) return null;
      const box = canvas.getBoundingClientRect();
      const sx = box.width / r.frameWidth, sy = box.height / r.frameHeight;
      return { x: box.left + r.x * sx, y: box.top + r.y * sy, width: r.width * sx, height: r.height * sy };
    },
  };
})();
