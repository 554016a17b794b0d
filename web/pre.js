// Part of ragbrawl.js, run before the game starts: the data folder lives in IndexedDB.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  // Settings and progress are read in before main() opens them.
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('ragbrawl-data');
  FS.syncfs(true, function (error) {
    if (error) console.log('ragbrawl: saved data could not be read (' + error + '); starting without it');
    removeRunDependency('ragbrawl-data');
  });
});

// Called after every atomic save: one copy to IndexedDB at a time, and one more if saves came in
// meanwhile, so the last state always lands.
var ragbrawlPersisting = false;
var ragbrawlPersistAgain = false;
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
    } else if (Module['onPersisted']) {
      Module['onPersisted'](!error);
    }
  });
};
