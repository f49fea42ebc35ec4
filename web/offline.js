// Every page of the site registers the service worker that keeps the site for offline use.
// Opened from disk (file://), a page can fetch none of the site's files: it says so in one
// line at its top, and how to serve the site.
if (location.protocol === 'file:') {
  var served = document.createElement('p');
  served.id = 'served';
  served.className = 'error';
  served.textContent = 'Opened from disk, this page cannot load its programs: the site must be served. ' +
      'Run scripts/web in the source tree (or any web server on this folder) and open http://localhost:8000/.';
  document.body.insertBefore(served, document.body.firstChild);
} else if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').catch(function() {});
}
