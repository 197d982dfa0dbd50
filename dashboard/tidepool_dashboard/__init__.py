"""The dashboard page of Tidepool: usage history from tidepool-snapshot, drawn as one HTML file."""
