// Part of ragbrawl.js, run before the game starts: the data folder lives in IndexedDB.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  // Settings and progress are read in before main() opens them, and only once this tab holds
  // the game (page.js: another tab may be running it and still saving).
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('ragbrawl-data');
  var readIn = function () {
    FS.syncfs(true, function (error) {
      if (error) console.log('ragbrawl: saved data could not be read (' + error + '); starting without it');
      removeRunDependency('ragbrawl-data');
    });
  };
  if (Module['ragbrawlWhenOwner']) Module['ragbrawlWhenOwner'](readIn);
  else readIn();
});

// Called after every atomic save: one copy to IndexedDB at a time, and one more if saves came in
// meanwhile, so the last state always lands.
var ragbrawlPersisting = false;
var ragbrawlPersistAgain = false;
var ragbrawlAfterSaves = [];
Module['ragbrawlPersist'] = function () {
  if (ragbrawlPersisting) {
    ragbrawlPersistAgain = true;
    return;
  }
  ragbrawlPersisting = true;
  FS.syncfs(false, function (error) {
    ragbrawlPersisting = false;
    if (error) console.log('ragbrawl: saving to IndexedDB failed (' + error + ')');
    if (ragbrawlPersistAgain) {
      ragbrawlPersistAgain = false;
      Module['ragbrawlPersist']();
      return;
    }
    if (Module['onPersisted']) Module['onPersisted'](!error);
    var waiting = ragbrawlAfterSaves;
    ragbrawlAfterSaves = [];
    waiting.forEach(function (done) { done(); });
  });
};
// Calls done once no save is on its way to IndexedDB.
Module['ragbrawlAfterSaves'] = function (done) {
  if (ragbrawlPersisting) ragbrawlAfterSaves.push(done);
  else done();
};
