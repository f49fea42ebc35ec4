// Every page of the site registers the service worker that keeps the site for offline use.
if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(function() {});
